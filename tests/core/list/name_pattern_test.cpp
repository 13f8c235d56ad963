// Output names from the tags: what a pattern makes of a tag set, and the patterns a run refuses.

#include "core/list/name_pattern.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

// The cases name only the fields that matter and leave the rest at their defaults; GCC 12
// warns about that even for fields with initializers.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// ":02" pads the number with zeros to two digits, so 7 becomes "07" and 12 stays as it is.
const QString kFullPattern = QStringLiteral("{albumartist}/{album}/{track:02} {title}");

QString repeated(const QString& piece, int times) {
    return piece.repeated(times);
}

TEST(NamePattern, MakesSafeNamesFromAnyTags) {
    // Joined on as a QString, because a NUL inside the plain literal would end the text there.
    const QString nul(QChar(0));
    // source supplies {name} and format the extension; what only labels a failure.
    struct Case {
        const char* what;
        QString pattern;
        NameTags tags;
        QString source;
        OutputFormat format;
        QString expected;
    };
    // Missing texts become "Unknown …" and missing numbers 0, padded where the pattern asks for
    // it. Slashes in a value turn into dashes before the path is put together, so only slashes of
    // the pattern make folders. A dot is replaced only where it begins a whole name: "../../etc"
    // becomes "..-..-etc" and then "_.-..-etc", while ".x" after "0 " stays. Control characters
    // between letters become spaces, and those at either end vanish.
    const Case cases[] = {
        {"all tags",
         kFullPattern + " [[{genre}]] {year} d{disc:02}",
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
         kFullPattern + " [[{genre}]] {year} d{disc} {track}",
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
        // The streamed part runs only when the check fails, which is when there is a problem to
        // dereference.
        EXPECT_FALSE(patternProblem(c.pattern)) << patternProblem(c.pattern)->toStdString();
        EXPECT_EQ(patternPath(c.pattern, c.tags, c.source, c.format), c.expected);
    }
}

// Store-bought files date their songs to the second; a library sorts by the year.
TEST(NamePattern, TheYearIsItsFourDigitsAsTheDateStands) {
    // The year is a run of exactly four digits, wherever it stands. In "05/01/2001" the two-digit
    // runs are passed over; "20011" has five digits and is not cut to four, and "'99" is not
    // completed to a century.
    const struct {
        QString date;
        QString year;
    } cases[] = {
        {"2001-05-01T00:00:00Z", "2001"},
        {"05/01/2001", "2001"},
        {"2001", "2001"},
        {" 1999-12 ", "1999"},
        {"c. 1975 (remaster)", "1975"},
        {"20011", "Unknown Year"},
        {"'99", "Unknown Year"},
        {"", "Unknown Year"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(patternPath("{year}", {.year = c.date}, "/in/x.m4a", OutputFormat::Mp3),
                  c.year + ".mp3")
            << c.date.toStdString();
}

TEST(NamePattern, PartsInBracketsDropOutAndAlternativesTakeTheFirstThatIsSet) {
    // A disc of 0 counts as not set, so the hyphen goes with it: disc 2 and track 3 give "2-03 T",
    // no disc gives "03 T".
    const QString numbered = QStringLiteral("[{disc}-]{track:02} {title}");
    // A bracketed part stays only if each field in it is set, where a field with alternatives
    // needs just one of them. Alternatives are tried from left to right: {genre|album|title}
    // without a genre gives the album, even though a title is there too.
    const struct {
        const char* what;
        QString pattern;
        NameTags tags;
        QString expected;
    } cases[] = {
        {"disc and track", numbered, {.title = "T", .track = 3, .disc = 2}, "2-03 T.mp3"},
        {"no disc", numbered, {.title = "T", .track = 3}, "03 T.mp3"},
        // Only the bracketed part drops out; a field outside still says it is unknown.
        {"nothing set", numbered, {}, "00 Unknown Title.mp3"},
        {"a part of two fields needs both",
         "{title}[ ({year}, {genre})]",
         {.title = "T", .year = "2001"},
         "T.mp3"},
        {"a part whose fields are set loses only its brackets",
         "{title}[ ({year}, {genre})]",
         {.title = "T", .genre = "Jazz", .year = "2001-05-01"},
         "T (2001, Jazz).mp3"},
        {"text alone in brackets stays", "{title}[ live]", {.title = "T"}, "T live.mp3"},
        {"doubled brackets are brackets",
         "[[{year}]] {title}",
         {.title = "T"},
         "[Unknown Year] T.mp3"},
        {"the album artist, else the artist",
         "{albumartist|artist}/{title}",
         {.artist = "A", .title = "T"},
         "A/T.mp3"},
        {"the first alternative that is set",
         "{genre|album|title}",
         {.album = "B", .title = "T"},
         "B.mp3"},
        {"no alternative set: the last one's unknown text",
         "{genre|album}/{title}",
         {.title = "T"},
         "Unknown Album/T.mp3"},
        {"alternatives in brackets",
         "[{disc|track}. ]{title}",
         {.title = "T", .track = 4},
         "4. T.mp3"},
        // A folder of nothing but a part that dropped out is no folder; such a file name is
        // the input's.
        {"a folder that drops out", "[{albumartist}]/{title}", {.title = "T"}, "T.mp3"},
        {"a file name that drops out", "{artist}/[{title}]", {.artist = "A"}, "A/My Song.mp3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(patternProblem(c.pattern)) << patternProblem(c.pattern)->toStdString();
        // The input has a name of its own, so a result of "My Song" can only be the fallback to
        // the input's name.
        EXPECT_EQ(patternPath(c.pattern, c.tags, "/in/My Song.m4a", OutputFormat::Mp3), c.expected);
    }
}

TEST(NamePattern, CutsEveryNameTo255BytesOnACharacterBoundary) {
    const QString accented = QStringLiteral("é");                  // 2 bytes in UTF-8
    const QString combining = QStringLiteral("e") + QChar(0x0301); // 3 bytes, one letter
    const QString emoji = QString::fromUcs4(U"\U0001F3B5");        // 4 bytes, two UTF-16 units
    // The values take 600 and 400 bytes. The limit holds for each name, not for the whole path: a
    // 128th letter would bring the folder to 256 bytes, and a 126th would do the same to the file
    // name with its four bytes of ".mp3".
    const NameTags tags{.album = repeated(accented, 300), .title = repeated(accented, 200)};
    const QString path = patternPath("{album}/{title}", tags, "/in/x.m4a", OutputFormat::Mp3);
    // The folder takes 127 letters (254 bytes); the file name keeps ".mp3" and 125 letters.
    EXPECT_EQ(path, repeated(accented, 127) + "/" + repeated(accented, 125) + ".mp3");

    for (const QString& letter : {combining, emoji, QStringLiteral("ж")}) {
        const QString name = fitName(repeated(letter, 200), " (2).mp3");
        SCOPED_TRACE(name.toStdString());
        EXPECT_LE(name.toUtf8().size(), kMaxNameBytes);
        // Guards against cutting too much: another whole letter must not have fitted. The ending
        // takes 8 bytes and leaves 247, room for 61 emoji of 4 bytes, so that name has 252 bytes.
        EXPECT_GT(name.toUtf8().size(), kMaxNameBytes - letter.toUtf8().size());
        EXPECT_TRUE(name.endsWith(" (2).mp3"));
        // Whole letters only: the kept part is a run of complete letters.
        const QString kept = name.chopped(8);
        // Both sizes count UTF-16 units, two for the emoji and for the combined letter. A cut
        // inside a letter leaves a remainder that the division drops, so the rebuilt text would
        // come out shorter.
        EXPECT_EQ(kept, repeated(letter, int(kept.size() / letter.size())));
    }
    EXPECT_EQ(fitName("short", ".mp3"), "short.mp3");
}

TEST(NamePattern, RefusesPatternsThatCannotNameAFile) {
    // because is a piece of the message that tells which rule refused the pattern, not the full
    // wording.
    struct Case {
        QString pattern;
        const char* because;
    };
    // One unknown name spoils a whole field, even beside a known alternative, and the message
    // quotes the field as written. A width needs its leading zero and works on numbers only.
    // Bracketed parts can neither nest nor hold a slash. In "[[{disc}]-]{title}" the doubled
    // bracket is plain text, so the first single "]" has nothing to close.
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
        {"{genre|composer}", "\"{genre|composer}\""},
        {"{genre|}", "\"{genre|}\""},
        {"[{disc}-{track}", "'['"},
        {"[{disc}/]{title}", "'['"},
        {"[[{disc}]-]{title}", "']'"},
        {"[a[{disc}]]", "'['"},
        {"{title}]", "']'"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.pattern.toStdString());
        const std::optional<QString> problem = patternProblem(c.pattern);
        ASSERT_TRUE(problem);
        EXPECT_TRUE(problem->contains(QLatin1String(c.because))) << problem->toStdString();
        // A refused pattern gives an empty path, so a caller that did not ask patternProblem first
        // still gets no half-made name.
        EXPECT_EQ(patternPath(c.pattern, {}, "/in/x.m4a", OutputFormat::Mp3), QString());
    }
}

} // namespace
