/*
 * Keeps one text per language as a list searched from the front; add and find both lower-case the
 * language, so "English" and "ENGLISH" meet in one pair.
 */
#include "update/message_strings.h"

namespace update {

void TMessageStrings::add(const QString& language, const QString& text) {
    const QString key = language.toLower();
    if (key.isEmpty() || text.isEmpty() || find(key))
        return;
    pairs_.push_back({key, text});
}

const TMessageString* TMessageStrings::find(const QString& language) const {
    const QString key = language.toLower();
    for (const TMessageString& pair : pairs_) {
        if (pair.language == key)
            return &pair;
    }
    return nullptr;
}

QString TMessageStrings::textFor(const QString& language) const {
    if (const TMessageString* own = find(language))
        return own->text;
    // Reached also when language is empty, since add never stores an empty key.
    if (const TMessageString* english = find(QStringLiteral("english")))
        return english->text;
    return {};
}

} // namespace update
