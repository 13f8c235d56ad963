/*
 * Checks that language tables replace the built-in texts and period captions of the update check
 * correctly. Both tests pass a lookup from key to text to applyTexts(): the first reads the
 * English file and expects no change, the second returns a single text and expects the rest to
 * stay.
 */
#include "core/i18n/language_file.h"
#include "update/check_periods.h"
#include "update/language_strings.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace update;

// The English language file holds every text of the update check exactly as the defaults,
// trailing blanks included, so switching to English changes nothing.
TEST(UpdateTexts, EnglishFileMatchesTheDefaults) {
    i18n::LangTexts table;
    ASSERT_TRUE(i18n::loadLanguageFile(
        QDir(QStringLiteral(QUENBY_SOURCE_DIR)).filePath(QStringLiteral("lang")) + u'/',
        QStringLiteral("English"), table));
    // An empty entry keeps the default, so a text missing from the file would go unnoticed in the
    // comparison below; this loop is what finds it.
    for (const auto& [key, member] : TLanguageStrings::textKeys())
        EXPECT_FALSE(table.text(key).isEmpty()) << key;

    TLanguageStrings fromFile;
    fromFile.applyTexts([&](int key) { return table.text(key); });
    EXPECT_EQ(fromFile, TLanguageStrings{});
    EXPECT_EQ(fromFile.LabelLatestVersion, QStringLiteral("Latest version: "));

    TCheckPeriodShow periods = TCheckPeriodShow::standardPeriods();
    periods.applyTexts([&](int key) { return table.text(key); });
    EXPECT_EQ(periods.items(), TCheckPeriodShow::standardPeriods().items());
}

TEST(UpdateTexts, EmptyEntriesKeepTheEarlierText) {
    TLanguageStrings texts;
    texts.applyTexts(
        [](int key) { return key == 1069 ? QStringLiteral("Neue Version") : QString(); });
    EXPECT_EQ(texts.FormCaption, QStringLiteral("Neue Version"));
    EXPECT_EQ(texts.ButtonOk, QStringLiteral("OK"));

    TCheckPeriodShow periods = TCheckPeriodShow::standardPeriods();
    periods.applyTexts(
        [](int key) { return key == 1083 ? QStringLiteral("Wöchentlich") : QString(); });
    // Only the caption changes; the period stays 7 days. The search returns the address of the
    // item itself, not of a copy.
    EXPECT_EQ(periods.item(2).Caption, QStringLiteral("Wöchentlich"));
    EXPECT_EQ(periods.item(2).DaysCount, 7);
    EXPECT_EQ(periods.findByCaption(QStringLiteral("Wöchentlich")), &periods.item(2));
    EXPECT_EQ(periods.findByCaption(QStringLiteral("every day")), nullptr) << "case counts";
}
