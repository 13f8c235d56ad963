/*
 * Tests the text protocol of the version request without any network: building the query address,
 * then finding a program's line in an answer and splitting it at tabs into fields. The answer
 * tests go through parse(), which chains the two steps as one.
 */
#include "update/version_protocol.h"

#include <gtest/gtest.h>

using namespace update;

namespace {

const QString kProgram = QStringLiteral("quenby-app");

// An answer without a matching line also passes through both steps and has to come out as not
// valid.
VersionAnswer parse(const QByteArray& answer) {
    return parseAnswerLine(findProgramLine(answer, kProgram));
}

} // namespace

TEST(VersionRequest, QueryKeepsEveryCharacterButBlanks) {
    const QString url =
        versionRequestUrl(QStringLiteral("http://127.0.0.1:8080/cgi-bin/version"),
                          {kProgram, QStringLiteral("1.0"), QStringLiteral("Build 64 from 8/29/12"),
                           1000, QStringLiteral("0123abc")});
    EXPECT_EQ(url, QStringLiteral("http://127.0.0.1:8080/cgi-bin/version?prog=quenby-app"
                                  "&version=1.0&build=Build%2064%20from%208/29/12"
                                  "&internal=1000&hash=0123abc"));
}

TEST(VersionAnswer, LineEndsAndOtherProgramsGiveTheSameResult) {
    const QByteArray line = "quenby-app\tx\t1.1\tBuild 70 from 1/2/13\t1001\t900";
    // The wanted line may stand alone or end in CRLF, LF or a lone CR. The last answer shows that
    // the name is matched without regard to case, that a longer name is accepted too, and that
    // blank lines and outer blanks do no harm.
    const QByteArray answers[] = {
        line,
        "other-app\tx\t9.0\tBuild 1\t5\t5\r\n" + line + "\r\n",
        "other-app\tx\t9.0\tBuild 1\t5\t5\n" + line + "\n",
        "other-app\tx\t9.0\tBuild 1\t5\t5\r" + line + "\r",
        "\r\n\r\n  QUENBY-APP-EXTRA\tx\t1.1\tBuild 70 from 1/2/13\t1001\t900  \r\n",
    };
    for (const QByteArray& answer : answers) {
        SCOPED_TRACE(answer.toStdString());
        const VersionAnswer parsed = parse(answer);
        ASSERT_TRUE(parsed.valid);
        EXPECT_EQ(parsed.LatestVersion, "1.1");
        EXPECT_EQ(parsed.LatestBuild, "Build 70 from 1/2/13");
        EXPECT_EQ(parsed.LatestInternalVersion, 1001);
        EXPECT_EQ(parsed.LatestCriticalVersion, 900);
        EXPECT_TRUE(parsed.NewsUrl.isEmpty());
    }
}

TEST(VersionAnswer, SeventhFieldNamesTheNewsAndLaterFieldsAreIgnored) {
    const VersionAnswer parsed =
        parse("quenby-app\tx\t1.0\tB\t1000\t1000\t http://h/news.xml \tmore\tfields");
    ASSERT_TRUE(parsed.valid);
    // The blanks around the address are removed, and the two fields behind it change nothing.
    EXPECT_EQ(parsed.NewsUrl, "http://h/news.xml");
}

TEST(VersionAnswer, BadLinesFailKeepingTheNumbersParsedBeforeTheFault) {
    struct Case {
        const char* name;
        QByteArray answer;
        std::optional<int> internal;
    };
    // Field 5 is kept once it has been read, so 1001 survives a missing or too large field 6,
    // while 1001a yields no number at all. The NUL case gives its length of 26 because a plain C
    // string would end at the NUL, and its literal is split because \001 would be read as one
    // character.
    const Case cases[] = {
        {"empty answer", "", std::nullopt},
        {"no line for the program", "other-app\tx\t1\tB\t1\t1\n", std::nullopt},
        {"blank build at the end", "quenby-app\tx\t1.1\t \t", std::nullopt},
        {"only two fields", "quenby-app\tx", std::nullopt},
        {"letter after the digits of field 5", "quenby-app\tx\t1.1\tB\t1001a\t900", std::nullopt},
        {"field 6 missing", "quenby-app\tx\t1.1\tB\t1001", 1001},
        {"number out of range", "quenby-app\tx\t1.1\tB\t1001\t99999999999", 1001},
        {"NUL inside a number",
         QByteArray("quenby-app\tx\t1.1\tB\t10\0"
                    "01\t9",
                    26),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VersionAnswer parsed = parse(c.answer);
        EXPECT_FALSE(parsed.valid);
        EXPECT_EQ(parsed.LatestInternalVersion, c.internal);
    }
}

TEST(VersionAnswer, HugeAndBinaryAnswersAreHandled) {
    // One line of 3 MiB comes before the wanted one and 1000 NUL bytes follow it; neither may
    // disturb the result. Numbers may carry a sign, so -5 and +7 are read as -5 and 7.
    QByteArray answer(3 * 1024 * 1024, 'a');
    answer += "\nquenby-app\tx\t1\tB\t-5\t+7\n";
    answer += QByteArray(1000, '\0');
    const VersionAnswer parsed = parse(answer);
    ASSERT_TRUE(parsed.valid);
    EXPECT_EQ(parsed.LatestInternalVersion, -5);
    EXPECT_EQ(parsed.LatestCriticalVersion, 7);
}
