#pragma once

// The table of user-interface texts. Every caption, hint and message of the program is taken
// from it by number; a language file fills it, and nothing is built in.

#include <QString>
#include <QVariantList>

#include <array>

namespace i18n {

inline constexpr int kLangTextMaxKey = 4000; // keys 0..4000

class LangTexts {
public:
    // Empty when unset or out of range.
    QString text(int key) const;
    // Ignored out of range.
    void setText(int key, const QString& value);
    void clear();
    // True until some key holds a text.
    bool isEmpty() const;

private:
    std::array<QString, kLangTextMaxKey + 1> texts_;
};

// The program's one table.
LangTexts& langTexts();

// langTexts().text(key)
QString text(int key);

// Fills a format text of a language file with `values`: %s, %d, %u, %x, %f, %%, with the
// optional index, left-justify, width and precision parts ("%0.2d", "%-8s", "%1:s"). A
// placeholder without a value, or one that cannot be read, stays in the result as written, so
// a wrongly translated text never reads past the values it is given.
QString formatText(const QString& format, const QVariantList& values);

} // namespace i18n
