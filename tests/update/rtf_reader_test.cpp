/*
 * Checks how RTF bytes become paragraphs of formatted runs, and how those become plain text or
 * HTML. Most tests read a short document with readRtf and compare its plainText, and a few follow
 * it into rtfDocumentToHtml. Bytes outside ASCII depend on the legacy code page, which is shared
 * state, so tests that need one set it for their own duration.
 */
#include "update/rtf_reader.h"

#include "core/util/codepage.h"

#include <gtest/gtest.h>

using namespace update;

namespace {

// Restores the previous code page in the destructor, so a test that ends early still can't change
// how later tests decode their bytes.
struct CodePageScope {
    explicit CodePageScope(const char* name) : old_(codepage::legacyCodePage()) {
        codepage::setLegacyCodePage(name);
    }
    ~CodePageScope() { codepage::setLegacyCodePage(old_); }
    QByteArray old_;
};

} // namespace

TEST(RtfReader, ParagraphsCarryTheirFormattingRuns) {
    // The space that ends a control word is not text, so of the two after \cf0 one remains in the
    // run. The colour table starts with an empty entry, which makes colour 0 the automatic one and
    // colour 1 red.
    const QByteArray rtf =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}"
        "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}"
        "\\pard\\f0\\fs20 1. {\\b Faster} conversion\\par "
        "2. \\i italic\\i0 , \\ul under\\ulnone , \\cf1 red\\cf0  and \\fs32 big\\par}";
    const RtfDocument doc = readRtf(rtf);
    // The last \par closes the second paragraph and does not open an empty third one.
    ASSERT_EQ(doc.paragraphs.size(), 2);
    EXPECT_EQ(doc.plainText(),
              QStringLiteral("1. Faster conversion\n2. italic, under, red and big"));

    const auto& first = doc.paragraphs[0].runs;
    ASSERT_EQ(first.size(), 3);
    EXPECT_EQ(first[1].text, QStringLiteral("Faster"));
    EXPECT_TRUE(first[1].format.bold);
    EXPECT_FALSE(first[2].format.bold) << "a group's formatting ends with the group";
    EXPECT_EQ(first[2].format.halfPoints, 20);

    const auto& second = doc.paragraphs[1].runs;
    // Looks for a run whose whole text matches, so it also notices text that was split or joined
    // wrongly. A miss is recorded as a failure and a default format lets the other checks go on.
    auto runWith = [&](const QString& text) {
        for (const RtfRun& run : second)
            if (run.text == text)
                return run.format;
        ADD_FAILURE() << "no run " << text.toStdString();
        return RtfFormat{};
    };
    EXPECT_TRUE(runWith(QStringLiteral("italic")).italic);
    EXPECT_TRUE(runWith(QStringLiteral("under")).underline);
    EXPECT_EQ(runWith(QStringLiteral("red")).color, (RtfColor{255, 0, 0, false}));
    EXPECT_TRUE(runWith(QStringLiteral(" and ")).color.isAuto);
    EXPECT_EQ(runWith(QStringLiteral("big")).halfPoints, 32);

    const QString html = rtfDocumentToHtml(doc);
    // RTF sizes are in half points: \fs20 becomes 10pt here and \fs32 becomes 16pt below.
    EXPECT_TRUE(html.contains(QStringLiteral("font-weight:bold;font-size:10pt\">Faster<")));
    EXPECT_TRUE(html.contains(QStringLiteral("color:#ff0000\">red<")));
    EXPECT_TRUE(html.contains(QStringLiteral("font-size:16pt")));
}

TEST(RtfReader, HexBytesUseTheLegacyCodePageAndUnicodeSkipsItsFallback) {
    CodePageScope cyrillic("windows-1251");
    const RtfDocument doc =
        readRtf("{\\rtf1\\ansi \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2 \\u8364?\\uc2\\u945 ab!\\u-3 ?}");
    EXPECT_EQ(doc.plainText(), QStringLiteral(u"Привет €α!\uFFFD"));
}

TEST(RtfReader, UnknownDestinationsAndControlWordsAreNeverShown) {
    // A group marked \* is skipped whole when its word is unknown, while an unknown plain word is
    // dropped alone and the text after it stays. Of the field only the result is shown.
    const QByteArray rtf = "{\\rtf1{\\*\\generator Writer;}{\\*\\unknowndest secret}"
                           "{\\info{\\title T}{\\author A}}{\\stylesheet{\\s0 Normal;}}"
                           "{\\pict\\pngblip 89504e47}"
                           "{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}"
                           " \\madeupword12 text \\{braces\\} \\\\ back\\~end}";
    EXPECT_EQ(readRtf(rtf).plainText(), QStringLiteral(u"link text {braces} \\ back\u00A0end"));
}

TEST(RtfReader, MarkupInTheTextIsEscapedInTheHtml) {
    const QString html = rtfToHtml("{\\rtf1 <script>&amp;\\line x}");
    // The text holds a literal &amp;, so its ampersand is escaped once more. The break from \line
    // is the only markup here that the reader adds itself.
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;script&gt;&amp;amp;<br/>x")));
    EXPECT_FALSE(html.contains(QStringLiteral("<script>")));
}

TEST(RtfReader, PlainTextIsReadAsParagraphs) {
    CodePageScope western("windows-1252");
    // Without an RTF header the bytes are taken as plain text. CR LF, a lone CR and a lone LF each
    // end one paragraph, and the final line end adds no empty one.
    const RtfDocument doc = readRtf("first line\r\nsecond \xe9t\xe9\rthird\n");
    EXPECT_EQ(doc.plainText(), QStringLiteral(u"first line\nsecond été\nthird"));
}

TEST(RtfReader, HostileInputEndsCleanly) {
    // Covers very deep nesting, surplus closing braces, numbers beyond the integer range, broken
    // and cut-off hex escapes, a huge control word, a zero byte, a lone backslash at the end, and
    // colour indexes and skip counts out of range.
    const QByteArray inputs[] = {
        "{\\rtf1" + QByteArray(100000, '{') + "deep",
        "{\\rtf1" + QByteArray(5000, '}') + "after",
        "{\\rtf1 \\fs99999999999999999999 x\\u99999999999 y\\'zz\\'4",
        "{\\rtf1 \\" + QByteArray(10000, 'a') + " z",
        QByteArray("{\\rtf1 a\0b\\", 11),
        "{\\rtf1{\\colortbl\\red999;}\\cf-5 \\cf1 c\\uc99999 \\u66 XY}",
    };
    for (const QByteArray& input : inputs) {
        // The main requirement is that both calls return at all. The only thing asked of the
        // result is that no raw control word shows up in it.
        const RtfDocument doc = readRtf(input);
        const QString html = rtfDocumentToHtml(doc);
        EXPECT_FALSE(html.contains(QStringLiteral("\\rtf"))) << input.left(40).toStdString();
    }
    // Closing braces with no open group are ignored rather than ending the document, so the text
    // behind them is still read.
    EXPECT_EQ(readRtf("{\\rtf1" + QByteArray(5000, '}') + "after").plainText(),
              QStringLiteral("after"));
}
