#pragma once

// The texts of the check dialog, the check's error messages and the news window. Each starts
// with its English default and can be replaced from the program's text table by its key.

#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace update {

struct TLanguageStrings {
    QString CantCheckLastVersion = QStringLiteral("Can't check last version.");
    QString InternetFailed = QStringLiteral("Internet is failed.");
    QString HaveLatestVersion = QStringLiteral("You have the latest version of the program.");
    QString HaveOldVersion = QStringLiteral("You have an old version of the program.");
    QString HaveNewInternalBuild = QStringLiteral("An optional update exists");
    QString CantWriteToRegistry = QStringLiteral("Failed to save the program's settings.");
    QString UpdateInProgress = QStringLiteral("Updating in progress...");
    QString VersionFileParsingError = QStringLiteral("Error in program version values parsing.");
    QString VersionFileIncorrect = QStringLiteral("Can't receive version file.");
    QString UnknownError = QStringLiteral("Unknown error");
    QString FormCaption = QStringLiteral("Check for a new version");
    QString LabelProgramName = QStringLiteral("Program:");
    QString LabelInstalledVersion = QStringLiteral("Installed version:");
    QString LabelLatestVersion = QStringLiteral("Latest version: ");
    QString ButtonVisitWebSite = QStringLiteral("Visit Web-site");
    QString ButtonOk = QStringLiteral("OK");
    QString ButtonDownloadNewVersion = QStringLiteral("Download a New Version");
    QString ButtonCheckNewVersion = QStringLiteral("Check new version");
    QString LabelCheckForNewVersion = QStringLiteral("Check for a new version");
    QString LabelLastCheckedData = QStringLiteral("Last checked: ");
    QString LabelReasonsForUpdate = QStringLiteral("Top 5 reasons for update:");
    QString LabelProgramHistory = QStringLiteral("Program's history:");
    QString ButtonAdditionalInfoCaption = QStringLiteral("Additional info");
    QString ButtonRemoveNewsCaption = QStringLiteral("Delete news");

    // Takes every text whose key the table has a non-empty entry for; the others stay.
    void applyTexts(const std::function<QString(int key)>& text);

    // Each text with its key in the text table.
    using Member = QString TLanguageStrings::*;
    static const std::vector<std::pair<int, Member>>& textKeys();

    bool operator==(const TLanguageStrings&) const = default;
};

} // namespace update
