#pragma once

// What one version check takes from the update component and what it hands back.

#include "update/day_number.h"
#include "update/update_state.h"

#include <QByteArray>
#include <QString>

namespace update {

struct CheckInputs {
    QString VersionPath;
    QString WhatsNewPath;
    QString ReasonsPath;
    QString RegPath;
    QString UserHash;
    QString ProgramID;
    QString CurrentVersion;
    QString CurrentBuild;
    int CurrentInternalVersion = 0;
    int CheckPeriod = 0;
    Clock now;
};

// The texts of the server are kept as the bytes received: the history is shown in the legacy
// code page, the reasons are RTF and the news document carries its own encoding.
struct CheckResults {
    TUpdateState State = TUpdateState::usNotChecked;
    QString ErrorText;
    bool ServerContacted = false;
    QByteArray LatestVersion;
    QByteArray LatestBuild;
    int LatestInternalVersion = 0;
    int LatestCriticalVersion = 0;
    QString LatestCheckVersion;
    double DateCheck = 0;
    double DateNextCheck = 0;
    QByteArray HistoryText;
    QByteArray ReasonsText;
    QByteArray NewsXml;
};

} // namespace update
