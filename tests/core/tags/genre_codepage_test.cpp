/*
 * Checks the genre table in both directions and the conversion between Unicode and a legacy code
 * page. The chosen page is state shared by both conversions, so each conversion check depends on
 * the last successful setLegacyCodePage call before it.
 */
#include "core/tags/genres.h"
#include "core/util/codepage.h"

#include <gtest/gtest.h>

TEST(GenreTable, NamesByIndex) {
    EXPECT_EQ(genres::name(0), "Blues");
    EXPECT_EQ(genres::name(12), "Other");
    EXPECT_EQ(genres::name(17), "Rock");
    EXPECT_EQ(genres::name(133), "Negerpunk");
    EXPECT_EQ(genres::name(147), "Synthpop");
    // Index 147 is the last with a name; one past it gives an empty text, not a fault.
    EXPECT_EQ(genres::name(148), "");
    EXPECT_EQ(genres::indexOf("tRaNcE"), 31);
    EXPECT_EQ(genres::indexOf("Not a genre"), -1);
}

TEST(TagCodePage, LocaleDefaultAndOverride) {
    EXPECT_EQ(codepage::defaultCodePageFor("ru"), "windows-1251");
    EXPECT_EQ(codepage::defaultCodePageFor("mk"), "windows-1251");
    EXPECT_EQ(codepage::defaultCodePageFor("de"), "windows-1252");

    ASSERT_TRUE(codepage::setLegacyCodePage("windows-1251"));
    EXPECT_EQ(codepage::toLegacy(QString::fromUtf8("\xD0\x9F\xD1\x91")), QByteArray("\xCF\xB8"));
    EXPECT_EQ(codepage::fromLegacy("\xCF\xB8"), QString::fromUtf8("\xD0\x9F\xD1\x91"));
    ASSERT_TRUE(codepage::setLegacyCodePage("windows-1252"));
    EXPECT_EQ(codepage::fromLegacy("\x80\xE9"), QString::fromUtf8("\xE2\x82\xAC\xC3\xA9"));
    // A Cyrillic letter has no place in windows-1252 and becomes a question mark.
    EXPECT_EQ(codepage::toLegacy(QString::fromUtf8("\xD0\x96")), "?");
    EXPECT_FALSE(codepage::setLegacyCodePage("no-such-page"));
    codepage::setLegacyCodePage({});
}
