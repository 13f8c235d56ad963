// Output names from the tags: what a pattern makes of a tag set, and the patterns a run refuses.

#include "core/list/name_pattern.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

// The cases name only the fields that matter and leave the rest at their defaults; GCC 12
// warns about that even for fields with initializers.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

const QString kFullPattern = QStringLiteral("{albumartist}/{album}/{track:02} {title}");

QString repeated(const QString& piece, int times) {
    return piece.repeated(times);
}

TEST(NamePattern, MakesSafeNamesFromAnyTags) {
    const QString nul(QChar(0));
    struct Case {
        const char* what;
        QString pattern;
        NameTags tags;
        QString source;
        OutputFormat format;
        QString expected;
    };
    const Case cases[] = {
        {"all tags",
         kFullPattern + " [{genre}] {year} d{disc:02}",
         {.artist = "A",
          .albumArtist = "AA",
          .album = "B",
          .title = "T",
          .genre = "Jazz",
          .year = "1999",
          .track = 7,
          .disc = 2},
         "/in/x.m4a",
         OutputFormat::Mp3,
         "AA/B/07 T [Jazz] 1999 d02.mp3"},
        {"no tags at all",
         kFullPattern + " [{genre}] {year} d{disc} {track}",
         {},
         "/in/x.m4a",
         OutputFormat::Mp3,
         "Unknown Artist/Unknown Album/00 Unknown Title [Unknown Genre] Unknown Year d0 0.mp3"},
        {"album artist falls back to the artist",
         kFullPattern,
         {.artist = "A", .albumArtist = " ", .title = "T", .track = 12},
         "/in/x.m4a",
         OutputFormat::Wav,
         "A/Unknown Album/12 T.wav"},
        {"the input's name without its extension",
         "{name} ({track:03})",
         {.track = 5},
         "/in/My.Song.m4a",
         OutputFormat::Mp3,
         "My.Song (005).mp3"},
        {"a slash in a value makes no folder",
         "{artist}/{title}",
         {.artist = "AC/DC", .title = "a/b/c"},
         "/in/x.m4a",
         OutputFormat::Mp3,
         "AC-DC/a-b-c.mp3"},
        {"control characters and NUL",
         "{title}",
         {.title = "\ta\tb\nc" + nul + "d\x7f"},
         "/in/x.m4a",
         OutputFormat::Mp3,
         "a b c d.mp3"},
        {"blank values are missing",
         "{artist} - {title}",
         {.artist = "\t", .title = "  "},
         "/in/x.m4a",
         OutputFormat::Mp3,
         "Unknown Artist - Unknown Title.mp3"},
        // A value must neither hide a name nor climb out of the output folder.
        {"leading dots and dot-dot values",
         "{artist}/{album}/{title}",
         {.artist = "..", .album = "../../etc", .title = ".hidden"},
         "/in/x.m4a",
         OutputFormat::Mp3,
         "_./_.-..-etc/_hidden.mp3"},
        {"a dot inside a name stays",
         "{track} {title}",
         {.title = ".x"},
         "/in/x.m4a",
         OutputFormat::Mp3,
         "0 .x.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(patternProblem(c.pattern)) << patternProblem(c.pattern)->toStdString();
        EXPECT_EQ(patternPath(c.pattern, c.tags, c.source, c.format), c.expected);
    }
}

TEST(NamePattern, CutsEveryNameTo255BytesOnACharacterBoundary) {
    const QString accented = QStringLiteral("é");                  // 2 bytes in UTF-8
    const QString combining = QStringLiteral("e") + QChar(0x0301); // 3 bytes, one letter
    const QString emoji = QString::fromUcs4(U"\U0001F3B5");        // 4 bytes, two UTF-16 units
    const NameTags tags{.album = repeated(accented, 300), .title = repeated(accented, 200)};
    const QString path = patternPath("{album}/{title}", tags, "/in/x.m4a", OutputFormat::Mp3);
    // The folder takes 127 letters (254 bytes); the file name keeps ".mp3" and 125 letters.
    EXPECT_EQ(path, repeated(accented, 127) + "/" + repeated(accented, 125) + ".mp3");

    for (const QString& letter : {combining, emoji, QStringLiteral("ж")}) {
        const QString name = fitName(repeated(letter, 200), " (2).mp3");
        SCOPED_TRACE(name.toStdString());
        EXPECT_LE(name.toUtf8().size(), kMaxNameBytes);
        EXPECT_GT(name.toUtf8().size(), kMaxNameBytes - letter.toUtf8().size());
        EXPECT_TRUE(name.endsWith(" (2).mp3"));
        // Whole letters only: the kept part is a run of complete letters.
        const QString kept = name.chopped(8);
        EXPECT_EQ(kept, repeated(letter, int(kept.size() / letter.size())));
    }
    EXPECT_EQ(fitName("short", ".mp3"), "short.mp3");
}

TEST(NamePattern, RefusesPatternsThatCannotNameAFile) {
    struct Case {
        QString pattern;
        const char* because;
    };
    const Case refused[] = {
        {"", "empty"},
        {"   ", "empty"},
        {"/music/{title}", "absolute"},
        {"{artist}/../{title}", "\"..\""},
        {"./{title}", "\".\""},
        {".{title}", "dot"},
        {"{artist}//{title}", "empty folder"},
        {"{artist}/", "empty folder"},
        {"{artist}/ /{title}", "empty folder"},
        {"{composer} - {title}", "\"{composer}\""},
        {"{track:2} {title}", "\"{track:2}\""},
        {"{title:02}", "\"{title:02}\""},
        {"{title", "'{'"},
        {"{a{title}", "'{'"},
        {"title}", "'}'"},
        {"a\tb", "control"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.pattern.toStdString());
        const std::optional<QString> problem = patternProblem(c.pattern);
        ASSERT_TRUE(problem);
        EXPECT_TRUE(problem->contains(QLatin1String(c.because))) << problem->toStdString();
        EXPECT_EQ(patternPath(c.pattern, {}, "/in/x.m4a", OutputFormat::Mp3), QString());
    }
}

} // namespace
