/*
 * Checks how a plain text of title and address lines becomes a list of tutorials, which list file
 * a language gets, and how one entry is drawn at random. Parsing is tested on strings in memory,
 * the choice and reading of files on a scratch folder filled by the test itself. No state passes
 * from one test to the next.
 */
#include "core/util/tutorial_list.h"

#include "test_support.h"

#include <QRandomGenerator>
#include <QSet>

#include <gtest/gtest.h>

using testsupport::ScratchDir;

TEST(TutorialList, ReadsPairsAndSkipsThoseWithAnEmptyLine) {
    // Eight lines make four pairs, with CRLF and LF mixed and no line end after the last. The
    // second pair has an empty address, so list[1] is "Second".
    const QList<TTutorial> list = ParseTutorialList(
        "First\r\nhttp://a/1\r\nNo address\r\n\r\nSecond\r\nhttp://a/2\nThird\nhttp://a/3");
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].Title, "First");
    EXPECT_EQ(list[0].URL, "http://a/1");
    EXPECT_EQ(list[1].Title, "Second");
    EXPECT_EQ(list[2].URL, "http://a/3");
    EXPECT_EQ(ParseTutorialList("Only a title\n").size(), 0);
    EXPECT_EQ(ParseTutorialList("").size(), 0);
}

TEST(TutorialList, KeepsTheFirstTwoHundredPairs) {
    QString text;
    for (int i = 0; i < 250; ++i)
        text += QStringLiteral("Title %1\nhttp://a/%1\n").arg(i);
    const QList<TTutorial> list = ParseTutorialList(text);
    ASSERT_EQ(list.size(), 200);
    EXPECT_EQ(list.last().Title, "Title 199");

    // The fixed seed repeats the same 2000 draws in each run, about ten per entry, so a full set
    // of 200 is no matter of luck.
    QRandomGenerator random(7);
    QSet<QString> picked;
    for (int i = 0; i < 2000; ++i)
        picked.insert(PickTutorial(list, random).Title);
    EXPECT_EQ(picked.size(), 200); // every entry can come up, and only those
}

TEST(TutorialList, FileFollowsTheLanguageWithTheEnglishListAsFallback) {
    ScratchDir dir;
    const QString folder = dir.path() + u'/';
    ASSERT_TRUE(testsupport::writeFile(dir.file("articles.txt"), "A\nhttp://a\nB\nhttp://b\n"));
    // The two bytes are the UTF-8 form of the Cyrillic letter that the title is compared with
    // below.
    ASSERT_TRUE(testsupport::writeFile(dir.file("articles-ru.txt"), "\xD0\x90\nhttp://ru\n"));
    EXPECT_EQ(TutorialFilePath(folder, "English"), dir.file("articles.txt"));
    EXPECT_EQ(TutorialFilePath(folder, "German"), dir.file("articles.txt"));
    EXPECT_EQ(TutorialFilePath(folder, "Russian"), dir.file("articles-ru.txt"));
    EXPECT_EQ(ReadTutorialList(dir.file("articles-ru.txt")).first().Title, "А");
    EXPECT_EQ(ReadTutorialList(dir.file("articles.txt")).size(), 2);
    EXPECT_TRUE(ReadTutorialList(dir.file("missing.txt")).isEmpty());
    // A path that exists but is a folder gives an empty list, just as a missing file does.
    EXPECT_TRUE(ReadTutorialList(dir.path()).isEmpty());
}

TEST(TutorialList, FirstAddressGetsTheCurrentReferrerEverywhere) {
    EXPECT_EQ(FirstTutorialURL("http://a/x?ref=m4a-tutorial#b?ref=m4a-tutorial"),
              "http://a/x?ref=mp4-tutorial#b?ref=mp4-tutorial");
    EXPECT_EQ(FirstTutorialURL("http://a/x"), "http://a/x");
}
