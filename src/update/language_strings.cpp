/*
 * Ties each replaceable text to its number in the program's text table through pointers to
 * members, so one loop can fill them all.
 */
#include "update/language_strings.h"

namespace update {

// Built on first use and shared afterwards. Keys 1081 to 1085 are left out because the captions of
// the check periods use them.
const std::vector<std::pair<int, TLanguageStrings::Member>>& TLanguageStrings::textKeys() {
    static const std::vector<std::pair<int, Member>> keys = {
        {1060, &TLanguageStrings::InternetFailed},
        {1061, &TLanguageStrings::CantCheckLastVersion},
        {1062, &TLanguageStrings::HaveLatestVersion},
        {1063, &TLanguageStrings::HaveOldVersion},
        {1064, &TLanguageStrings::CantWriteToRegistry},
        {1065, &TLanguageStrings::UpdateInProgress},
        {1066, &TLanguageStrings::VersionFileParsingError},
        {1067, &TLanguageStrings::VersionFileIncorrect},
        {1068, &TLanguageStrings::UnknownError},
        {1069, &TLanguageStrings::FormCaption},
        {1070, &TLanguageStrings::LabelProgramName},
        {1071, &TLanguageStrings::LabelInstalledVersion},
        {1072, &TLanguageStrings::LabelLatestVersion},
        {1073, &TLanguageStrings::ButtonVisitWebSite},
        {1074, &TLanguageStrings::ButtonOk},
        {1075, &TLanguageStrings::ButtonDownloadNewVersion},
        {1076, &TLanguageStrings::ButtonCheckNewVersion},
        {1077, &TLanguageStrings::LabelCheckForNewVersion},
        {1078, &TLanguageStrings::LabelLastCheckedData},
        {1079, &TLanguageStrings::LabelReasonsForUpdate},
        {1080, &TLanguageStrings::LabelProgramHistory},
        {1086, &TLanguageStrings::HaveNewInternalBuild},
        {3727, &TLanguageStrings::ButtonAdditionalInfoCaption},
        {3729, &TLanguageStrings::ButtonRemoveNewsCaption},
    };
    return keys;
}

// An entry for key 1074 replaces ButtonOk, for example. An empty entry keeps the present text, not
// necessarily the English default: after a second table is applied, gaps in it still show the
// texts of the first.
void TLanguageStrings::applyTexts(const std::function<QString(int key)>& text) {
    for (const auto& [key, member] : textKeys()) {
        QString value = text(key);
        if (!value.isEmpty())
            this->*member = std::move(value);
    }
}

} // namespace update
