/*
 * Runs i18n::formatText over one table of formats, value lists and expected results, from widths
 * and explicit indexes to placeholders that cannot be filled and stay as written.
 */
#include "core/i18n/lang_texts.h"

#include <QVariant>

#include <gtest/gtest.h>

namespace {

struct FormatCase {
    const char* format;
    QVariantList values;
    const char* expected;
};

TEST(FormatText, FillsOnlyFromTheValuesGiven) {
    // An index before the colon counts the values from zero, so "%1:s %0:s" with a and b gives "b
    // a". Precision pads a number with zeros, 3 to "03", but cuts a string, "abcdef" to "abc".
    const FormatCase cases[] = {
        {"%s %s", {"Quenby", "1.0"}, "Quenby 1.0"},
        {"%d files", {42}, "42 files"},
        {"%0.2d:%0.2d", {3, 7}, "03:07"},
        {"%-4d|%4s|", {7, "ab"}, "7   |  ab|"},
        {"%1:s %0:s", {"a", "b"}, "b a"},
        {"100%%", {}, "100%"},
        {"%.3s", {"abcdef"}, "abc"},
        {"%x %X", {255, 255}, "FF FF"},
        {"%.1f", {2.26}, "2.3"},
        {"%d", {-5}, "-5"},
        // Wrong or missing placeholders stay as written.
        {"%s and %s", {"one"}, "one and %s"},
        {"%5:s", {"a"}, "%5:s"},
        {"%d", {"text"}, "%d"},
        {"%n %p %", {1}, "%n %p %"},
        {"%999999999d", {1}, "%999999999d"},
        {"%.99999999s", {"a"}, "%.99999999s"},
        {"%-", {1}, "%-"},
        {"%s%s%s%s%s%s%s%s%s%s", {}, "%s%s%s%s%s%s%s%s%s%s"},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(i18n::formatText(QString::fromUtf8(c.format), c.values).toStdString(), c.expected)
            << c.format;
}

} // namespace
