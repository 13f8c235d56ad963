#pragma once

// What one version check takes (one value, copied when the check starts) and what it hands back
// (one value, when it has ended).

#include "update/day_number.h"
#include "update/http_client.h"
#include "update/language_strings.h"
#include "update/update_state.h"

#include <QByteArray>
#include <QString>

namespace update {

// The texts of the server are kept as the bytes received: the history is shown in the legacy
// code page, the reasons are RTF and the news document carries its own encoding.
struct UpdateCheckResults {
    TUpdateState State = TUpdateState::usNotChecked;
    QString ErrorText;
    bool ServerContacted = false;
    // Whether a scheduled check would have been due, also for a forced one.
    bool WasDue = false;
    QByteArray LatestVersion;
    QByteArray LatestBuild;
    int LatestInternalVersion = 0;
    int LatestCriticalVersion = 0;
    QString LatestCheckVersion;
    double DateCheck = 0;
    double DateNextCheck = 0;
    QByteArray HistoryText; // plain text in the legacy code page
    QByteArray ReasonsText; // RTF
    QByteArray NewsXml;     // kept from one check to the next
};

struct UpdateCheckParams {
    QString VersionPath;
    QString WhatsNewPath;
    QString ReasonsPath;
    QString RegPath; // settings key of the stored answer; empty stores nothing
    QString UserHash;
    QString ProgramID;
    QString CurrentVersion;
    QString CurrentBuild;
    int CurrentInternalVersion = 0;
    int CheckPeriod = 0;
    // The last known answer. The check starts from its dates, numbers and news document, so a
    // check that is not due reports it and a failed one keeps it.
    UpdateCheckResults Known;
    HttpSettings Http;
    TLanguageStrings Strings;
    // Seconds a scheduled check waits before it asks the server; a forced check neither waits
    // nor asks whether it is due.
    int DelaySeconds = 0;
    bool Forced = false;
    // The present moment; tests set a clock of their own.
    Clock Now = &systemNow;
};

} // namespace update
