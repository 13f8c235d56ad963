/*
 * Keeps the texts in a fixed array indexed directly by key; inRange guards both reading and
 * writing, so a stray key cannot reach past its ends.
 */
#include "core/i18n/lang_texts.h"

#include <algorithm>

namespace i18n {

namespace {

bool inRange(int key) {
    return key >= 0 && key <= kLangTextMaxKey;
}

} // namespace

QString LangTexts::text(int key) const {
    return inRange(key) ? texts_[static_cast<std::size_t>(key)] : QString();
}

void LangTexts::setText(int key, const QString& value) {
    if (inRange(key))
        texts_[static_cast<std::size_t>(key)] = value;
}

void LangTexts::clear() {
    for (QString& value : texts_)
        value.clear();
}

bool LangTexts::isEmpty() const {
    return std::all_of(texts_.begin(), texts_.end(),
                       [](const QString& value) { return value.isEmpty(); });
}

LangTexts& langTexts() {
    // Built on the first call and shared by all later ones.
    static LangTexts table;
    return table;
}

QString text(int key) {
    return langTexts().text(key);
}

} // namespace i18n
