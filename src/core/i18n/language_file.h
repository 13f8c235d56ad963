#pragma once

// Language files: "<name>.lng" in the program's data folder, one "key=value" text per line.

#include "core/i18n/lang_texts.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace i18n {

inline constexpr int kMaxLanguageMenuItems = 20;

// The key of a line: leading blanks, an optional sign, then decimal digits or hexadecimal ones
// after "$" or "0x". Anything else (a trailing blank too) makes it unreadable. Numbers beyond
// 32 bits are unreadable as well.
std::optional<int> parseLanguageKey(QStringView key);

// Stores every accepted line of a language file's text in `texts`; later lines win, keys
// outside 0..kLangTextMaxKey are skipped, all other keys keep what they had.
void readLanguageText(const QString& text, LangTexts& texts);

// Loads "<folder><name>.lng" into `texts` (its bytes decoded by DecodeTextFile). False, with
// `texts` untouched, when the name cannot be a file name in that folder (empty or holding '/') or
// the file cannot be read.
bool loadLanguageFile(const QString& folder, const QString& name, LangTexts& texts);

// The Language menu: the names of the "*.lng" entries of `folder` up to their first dot, in
// name order ignoring case, at most kMaxLanguageMenuItems. Hidden entries are skipped.
QStringList languageMenuNames(const QString& folder);

} // namespace i18n
