/*
 * Checks the text helpers, mostly with tables of inputs and exact results, including empty,
 * malformed and out-of-range ones. Strings with embedded NULs or high bytes are compared as byte
 * arrays to rule out hidden conversions. The tests that depend on the environment get a scratch
 * home folder, and the install id is checked against values worked out independently in Python.
 */
#include "core/util/string_utils.h"

#include "scoped_env.h"
#include "test_support.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>

#include "qt_printers.h"

#include <gtest/gtest.h>

using testsupport::ScopedEnv;
using testsupport::ScratchDir;

TEST(TimeText, ShowsHoursOnlyFromOneHourOn) {
    // The hour field appears at 3600 and is padded to two digits but not limited to them: 360000
    // seconds is 100 hours.
    const struct {
        int seconds;
        const char* text;
    } cases[] = {
        {0, "00:00"},       {59, "00:59"},      {61, "01:01"},         {3599, "59:59"},
        {3600, "01:00:00"}, {3661, "01:01:01"}, {360000, "100:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SecondsToTimeText(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

TEST(TextSearch, FindsTheFirstOccurrenceAtOrAfterTheStart) {
    // Positions count from 1, and 0 means not found. From 3 the search starts at "c" and meets the
    // next "b" at 5; a start beyond the end and an empty pattern both give 0.
    EXPECT_EQ(PosFrom(QString("b"), QString("abcabc"), 1), 2);
    EXPECT_EQ(PosFrom(QString("b"), QString("abcabc"), 2), 2);
    EXPECT_EQ(PosFrom(QString("b"), QString("abcabc"), 3), 5);
    EXPECT_EQ(PosFrom(QString("b"), QString("abcabc"), 6), 0);
    EXPECT_EQ(PosFrom(QString("b"), QString("abcabc"), 99), 0);
    EXPECT_EQ(PosFrom(QString(""), QString("abc"), 1), 0);
    // The byte form matches single bytes, even the first half of a two-byte UTF-8 character.
    EXPECT_EQ(PosFrom(QByteArray("\xD0"), QByteArray("a\xD0\x9F"), 1), 2);
}

TEST(TextReplace, ResumesAfterEachInsertedReplacement) {
    // The two matches do not overlap and each becomes one "a". Scanning the result again would
    // shrink it to a single "a".
    EXPECT_EQ(ReplaceAll(QString("aaaa"), QString("aa"), QString("a")), QString("aa"));
    // A replacement that contains the pattern is not replaced again, so this ends.
    EXPECT_EQ(ReplaceAll(QString("xax"), QString("a"), QString("aa")), QString("xaax"));
    EXPECT_EQ(ReplaceAll(QString("%1 of %1"), QString("%1"), QString("3")), QString("3 of 3"));
    // An empty pattern leaves the text unchanged.
    EXPECT_EQ(ReplaceAll(QString("abc"), QString(""), QString("z")), QString("abc"));
    EXPECT_EQ(ReplaceAll(QByteArray("a\0b", 3), QByteArray("\0", 1), QByteArray("--")),
              QByteArray("a--b"));
}

TEST(Utf8ToAnsi, ConvertsToTheCyrillicCodePageByteForByte) {
    // The rows record arithmetic on bytes, not a standard conversion. After D0 the second byte
    // gains 0x30 (9F to CF), after D1 it gains 0x70 (8F to FF), with small io as an exception
    // giving B8. Literals are split after an escape where the next letter would be read as another
    // hex digit: "\xC3A" is one escape, not two bytes.
    const struct {
        QByteArray in;
        QByteArray out;
        const char* what;
    } cases[] = {
        {"\xD0\x9F", "\xCF", "Cyrillic capital Pe"},
        {"\xD1\x91", "\xB8", "small io"},
        {"\xD1\x8F", "\xFF", "small ya"},
        {"\xD0\x81", "\xB1", "capital Io takes the same offset as the rest"},
        {"\xC3\xA9", "\xE9", "e acute decoded as UTF-8"},
        {"\xC5\xA0", "\xA9", "lead byte C5 adds 9"},
        {"abc\xC3", "abc\xC3", "a lone lead byte at the end"},
        {"\xC3"
         "A",
         "\xC3"
         "A",
         "a lead byte before ASCII"},
        {"\xE2\x80\x94", "-", "em dash"},
        {"\xE2\x80\x9C"
         "x"
         "\xE2\x80\x9D",
         "\"x\"", "curly double quotes"},
        {"\xE2\x80\x98\xE2\x80\x99\xE2\x80\x9A", "'''", "single quotes"},
        {"\xE2\x80\x97", "_", "double low line"},
        {"\xE2\x84\xA2", "\x99", "trade mark"},
        {"\xE2\x82\xAC", "\x88", "euro"},
        {"\xE2\x84\x96", "\x99", "other E2 sequences add 3 to the last byte"},
        {"\xF0\x9F\x98\x80", QByteArray(1, '\0'), "a 4-byte sequence keeps the low 8 bits"},
        {"\xF8\x41", "\xF8\x41", "a byte with five leading ones is copied"},
        {"\x80\x41", "\x80\x41", "a stray continuation byte is copied"},
        {"", "", "empty"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8ToAnsi(c.in).toHex(' '), c.out.toHex(' ')) << c.what;
}

TEST(NormalizeFolderPath, OnlyEndsANonEmptyFolderInASeparator) {
    // Characters that only Windows forbids, and trailing blanks and full stops, are part of the
    // folder's name here; removing them would name another folder.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"/music", "/music/"},
        {"/music/", "/music/"},
        {"/my music .", "/my music ./"},
        {"/out?/new ", "/out?/new /"},
        {"Bach: Goldberg Variations?", "Bach: Goldberg Variations?/"},
        {"/a\"*<>|b/\xC2\xAB"
         "Best\xC2\xBB",
         "/a\"*<>|b/\xC2\xAB"
         "Best\xC2\xBB/"},
        {"Demo ", "Demo /"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalizeFolderPath(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// The music folder comes from the user's XDG folder list; nothing here touches the real home.
class MusicFolder : public ::testing::Test {
protected:
    // An ASSERT leaves only the function it is in, so after a failed write the calling test
    // carries on, with the failure recorded.
    void writeUserDirs(const QByteArray& line) {
        QDir().mkpath(home_.file(".config"));
        ASSERT_TRUE(testsupport::writeFile(home_.file(".config/user-dirs.dirs"), line + "\n"));
    }

    // Must stay declared before the two environment members, whose initializers read its path;
    // members are initialized in declaration order.
    ScratchDir home_;
    ScopedEnv homeEnv_{"HOME", home_.path().toLocal8Bit()};
    ScopedEnv configEnv_{"XDG_CONFIG_HOME", home_.file(".config").toLocal8Bit()};
};

TEST_F(MusicFolder, IsTheConfiguredFolderWhenItExists) {
    writeUserDirs("XDG_MUSIC_DIR=\"$HOME/Tunes\"");
    ASSERT_TRUE(QDir().mkpath(home_.file("Tunes")));
    EXPECT_EQ(GetMyMusicFolder(), QDir::cleanPath(home_.file("Tunes")));
}

TEST_F(MusicFolder, IsEmptyWhenTheFolderIsMissingOrSwitchedOff) {
    writeUserDirs("XDG_MUSIC_DIR=\"$HOME/Tunes\"");
    EXPECT_EQ(GetMyMusicFolder(), QString());
    // Pointing the entry at the home folder itself switches it off: the folder exists, yet the
    // result is empty.
    writeUserDirs("XDG_MUSIC_DIR=\"$HOME/\"");
    EXPECT_EQ(GetMyMusicFolder(), QString());
}

TEST(InstallId, IsTheMd5OfTheWrappedDecimalNumber) {
    // Digests from Python's hashlib of the decimal texts "5", "0", "4294967196", "3755744407".
    EXPECT_EQ(InstallIDFrom(0, 5), QString("e4da3b7fbbce2345d7772b0674a318d5"));
    EXPECT_EQ(InstallIDFrom(0, 0), QString("cfcd208495d565ef66e7dff9f98764da"));
    // The number is volume id * 100 + random part, wrapped to 32 bits. 0xFFFFFFFF * 100 wraps to
    // 2^32 - 100 = 4294967196, and 123456789 * 100 + 99 = 12345678999 less 2 * 2^32 leaves
    // 3755744407.
    EXPECT_EQ(InstallIDFrom(0xFFFFFFFFu, 0), QString("0ba9022cb3340b2cc3788ae14bdfae42"));
    EXPECT_EQ(InstallIDFrom(123456789u, 99), QString("781703e40d01223101a1c594bc2d4bb8"));
}

TEST(InstallId, UsesTheRootFileSystemIdAndARandomPart) {
    // Asks Python for the file system id, masked to its low 32 bits, as a reference that does not
    // share code with RootVolumeId.
    const testsupport::ProcessResult python = testsupport::run(
        "/usr/bin/python3", {"-c", "import os; print(os.statvfs('/').f_fsid & 0xffffffff)"});
    ASSERT_EQ(python.exitCode, 0) << python.err.constData();
    const std::uint32_t volumeId = python.out.trimmed().toUInt();
    EXPECT_EQ(RootVolumeId(), volumeId);

    // With the volume id fixed, the random part from 0 to 99 allows just these 100 ids, so a
    // generated one can be checked by membership.
    QSet<QString> possible;
    for (std::uint32_t r = 0; r < 100; ++r)
        possible.insert(InstallIDFrom(volumeId, r));
    const QRegularExpression form("^[0-9a-f]{32}$");
    QSet<QString> seen;
    for (int i = 0; i < 30; ++i) {
        const QString id = MakeInstallID();
        EXPECT_TRUE(form.match(id).hasMatch()) << id.toStdString();
        EXPECT_TRUE(possible.contains(id)) << id.toStdString();
        seen.insert(id);
    }
    // Thirty draws that all agree would mean the random part does not vary; repeats among them are
    // expected.
    EXPECT_GT(seen.size(), 1);
}

TEST(DecimalText, SignedAndDigitsOnlyFormsWithinThirtyTwoBits) {
    // The digits form refuses any sign, while both refuse blanks, prefixes and values beyond the
    // int range. A leading zero does not mean octal: "042" is 42.
    const struct {
        const char* text;
        std::optional<int> decimal;
        std::optional<int> digits;
    } cases[] = {
        {"0", 0, 0},
        {"042", 42, 42},
        {"+7", 7, std::nullopt},
        {"-2147483648", -2147483647 - 1, std::nullopt},
        {"2147483647", 2147483647, 2147483647},
        {"2147483648", std::nullopt, std::nullopt},
        {"99999999999999999999", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt},
        {" 5", std::nullopt, std::nullopt},
        {"5 ", std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt},
        {"1\u0663", std::nullopt, std::nullopt}, // an Arabic-Indic digit is not ours
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(parseDecimal(text), c.decimal) << c.text;
        EXPECT_EQ(parseDigits(text), c.digits) << c.text;
    }
}
