/*
 * Checks how language texts get from bytes on disk into a LangTexts table. Table-driven cases feed
 * single lines to readLanguageText, further tests cover the key range and DecodeTextFile's choice
 * of encoding, and a fixture with a scratch folder exercises loading by name and the menu's list
 * of names. Loading adds to the table it is given, so the order of loads decides which text wins.
 */
#include "core/i18n/language_file.h"
#include "core/util/codepage.h"
#include "core/util/text_file.h"

#include "test_support.h"

#include <QDir>

#include <gtest/gtest.h>

using i18n::LangTexts;

namespace {

struct LineCase {
    const char* name;
    const char* line;
    // The slot seeded before the line is read and checked afterwards. For a refused line it is
    // where a wrong reading could land, such as 31 for "1F=x".
    int key;
    const char* expected; // nullptr: the line sets nothing
};

const LineCase kLineCases[] = {
    {"plain", "5=&Add Files...", 5, "&Add Files..."},
    {"escaped line break", "7=one\\ntwo", 7, "one\r\ntwo"},
    {"escaped slashes give two slashes", "7=http:\\/\\/x", 7, "http://x"},
    {"two slashes make a comment", "7=http://x", 7, nullptr},
    {"comment anywhere", "// 7=x", 7, nullptr},
    {"blanks before the key", "   8=eight", 8, "eight"},
    {"tab before the key", "\t8=eight", 8, "eight"},
    {"blank after the key", "8 =eight", 8, nullptr},
    {"trailing blank kept", "9=nine ", 9, "nine "},
    {"leading blank kept", "9= nine", 9, " nine"},
    {"only the first equals sign splits", "10=a=b", 10, "a=b"},
    {"empty value", "10=", 10, ""},
    {"no equals sign", "10 ten", 10, nullptr},
    {"plus sign", "+11=x", 11, "x"},
    {"dollar hexadecimal", "$1F=x", 31, "x"},
    {"0x hexadecimal", "0x1f=x", 31, "x"},
    {"hexadecimal letters without a prefix", "1F=x", 31, nullptr},
    {"minus zero", "-0=zero", 0, "zero"},
    {"negative key", "-1=x", 0, nullptr},
    {"highest key", "4000=last", 4000, "last"},
    {"beyond the table", "4001=x", 4000, nullptr},
    {"beyond 32 bits", "99999999999=x", 4000, nullptr},
    {"empty key", "=x", 0, nullptr},
    {"bare prefix", "$=x", 0, nullptr},
    {"a lone carriage return stays in the value", "12=a\rb", 12, "a\rb"},
};

class LanguageLine : public testing::TestWithParam<LineCase> {};

TEST_P(LanguageLine, IsReadAsTheFileFormatSays) {
    const LineCase& c = GetParam();
    LangTexts texts;
    // The seed tells a line that sets nothing from one that sets an empty text: "10=" must replace
    // it with "", while "10 ten" must leave it.
    texts.setText(c.key, QStringLiteral("before"));
    i18n::readLanguageText(QString::fromUtf8(c.line) + QStringLiteral("\r\n"), texts);
    EXPECT_EQ(texts.text(c.key).toStdString(), c.expected ? c.expected : "before");
}

INSTANTIATE_TEST_SUITE_P(Lines, LanguageLine, testing::ValuesIn(kLineCases), [](const auto& info) {
    std::string name = info.param.name;
    // GoogleTest allows only letters, digits and underscores here, so "0x hexadecimal" becomes
    // "0x_hexadecimal". Names must stay unique after this replacement.
    for (char& ch : name)
        ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

TEST(LanguageText, LaterLinesWinAndLineEndsMayBeBare) {
    LangTexts texts;
    i18n::readLanguageText(QStringLiteral("1=first\n2=two\r\n1=second\n3=last without end"), texts);
    EXPECT_EQ(texts.text(1), QStringLiteral("second"));
    EXPECT_EQ(texts.text(2), QStringLiteral("two"));
    EXPECT_EQ(texts.text(3), QStringLiteral("last without end"));
}

TEST(LanguageText, TableIgnoresKeysOutsideItsRange) {
    LangTexts texts;
    EXPECT_TRUE(texts.isEmpty());
    texts.setText(-1, QStringLiteral("x"));
    texts.setText(4001, QStringLiteral("x"));
    // Still empty, so both keys were dropped rather than moved to the nearest valid slot.
    EXPECT_TRUE(texts.isEmpty());
    EXPECT_EQ(texts.text(-1), QString());
    EXPECT_EQ(texts.text(4001), QString());
    texts.setText(4000, QStringLiteral("x"));
    EXPECT_FALSE(texts.isEmpty());
    texts.clear();
    EXPECT_TRUE(texts.isEmpty());
}

TEST(LanguageFileDecoding, Utf8WithOrWithoutMarkElseLegacyCodePage) {
    // The literal is split because a hex escape takes in every hex digit that follows, and the 5
    // would join \xBF. For the same reason the letters ff are written as \x66.
    EXPECT_EQ(DecodeTextFile("\xEF\xBB\xBF"
                             "5=Datei \xC3\xB6\x66\x66nen"),
              QStringLiteral("5=Datei öffnen"));
    EXPECT_EQ(DecodeTextFile("5=\xC3\xB6"), QStringLiteral("5=ö"));
    // Not UTF-8: the legacy code page (Windows-1251 here) gives Cyrillic.
    codepage::setLegacyCodePage("windows-1251");
    EXPECT_EQ(DecodeTextFile("5=\xCF\xF3\xF1\xEA"), QStringLiteral("5=Пуск"));
    // A mark does not force UTF-8: the lone byte CF is invalid there, so the legacy code page
    // decodes it, and the mark is still removed.
    EXPECT_EQ(DecodeTextFile("\xEF\xBB\xBF"
                             "5=\xCF"),
              QStringLiteral("5=П"));
    codepage::setLegacyCodePage({});

    // A mark left in the text would stand before the 5 and spoil the key.
    LangTexts texts;
    i18n::readLanguageText(DecodeTextFile("\xEF\xBB\xBF"
                                          "5=x"),
                           texts);
    EXPECT_EQ(texts.text(5), QStringLiteral("x"));
}

class LanguageFolder : public testing::Test {
protected:
    testsupport::ScratchDir dir;
    QString folder() const { return dir.path() + u'/'; }
    // A failed ASSERT returns from this helper only; the calling test carries on.
    void write(const QString& name, const QByteArray& bytes) {
        ASSERT_TRUE(testsupport::writeFile(dir.file(name), bytes));
    }
};

TEST_F(LanguageFolder, GermanAfterEnglishKeepsTheKeysGermanLacks) {
    write("English.lng", "// Main window\n5=&Add Files...\n6=Add files to the list\n");
    write("German.lng", "5=&Dateien hinzuf\xC3\xBCgen...\n");
    LangTexts texts;
    ASSERT_TRUE(i18n::loadLanguageFile(folder(), "English", texts));
    // The same table is passed again without clearing, so key 6, which German lacks, keeps its
    // English text.
    ASSERT_TRUE(i18n::loadLanguageFile(folder(), "German", texts));
    EXPECT_EQ(texts.text(5), QStringLiteral("&Dateien hinzufügen..."));
    EXPECT_EQ(texts.text(6), QStringLiteral("Add files to the list"));
}

TEST_F(LanguageFolder, UnusableNamesAndFilesLeaveTheTableAlone) {
    write("Good.lng", "5=x\n");
    ASSERT_TRUE(QDir(dir.path()).mkdir("Folder.lng"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    // This file really exists, so the refusal of "sub/Nested" below comes from the folder in the
    // name.
    write("sub/Nested.lng", "5=nested\n");
    LangTexts texts;
    texts.setText(5, QStringLiteral("kept"));
    for (const char* name : {"", "Missing", "Folder", "sub/Nested", "../Good"})
        EXPECT_FALSE(i18n::loadLanguageFile(folder(), QString::fromUtf8(name), texts)) << name;
    EXPECT_EQ(texts.text(5), QStringLiteral("kept"));
}

TEST_F(LanguageFolder, MenuListsTwentyNamesInOrderUpToTheFirstDot) {
    // Two padded digits make name order equal number order, so the cut after twenty names falls
    // between Lang19 and Lang20.
    for (int i = 0; i < 25; ++i)
        write(QStringLiteral("Lang%1.lng").arg(i, 2, 10, QChar(u'0')), "5=x\n");
    write("pt.BR.lng", "5=x\n");
    write(".hidden.lng", "5=x\n");
    write("notes.txt", "5=x\n");
    const QStringList names = i18n::languageMenuNames(dir.path());
    ASSERT_EQ(names.size(), 20);
    EXPECT_EQ(names.first(), QStringLiteral("Lang00"));
    EXPECT_EQ(names.last(), QStringLiteral("Lang19"));

    testsupport::ScratchDir small;
    for (const char* name : {"zulu.lng", "Alpha.lng", "beta.lng", "Pt.BR.lng"})
        ASSERT_TRUE(testsupport::writeFile(small.file(name), "5=x\n"));
    // Letter case is ignored in sorting; otherwise Pt would come before beta.
    EXPECT_EQ(i18n::languageMenuNames(small.path()), (QStringList{"Alpha", "beta", "Pt", "zulu"}));
}

} // namespace
