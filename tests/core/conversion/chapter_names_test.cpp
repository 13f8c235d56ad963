// File names of a split book's pieces.
#include "core/conversion/chapter_split.h"

#include <gtest/gtest.h>

// The number is padded to the width of the total but to two digits at least: 1 of 3 gives 01, 7 of
// 120 gives 007. A title with nothing usable left also loses the separator.
TEST(ChapterFileName, KeepsTheTitleButWhatANameCannotHoldAndFitsTheSystemsLimit) {
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\xA7");
    const struct {
        int number;
        int total;
        QString title;
        QString name;
    } cases[] = {
        {1, 3, QString("A/B") + QChar(0) + "C", "01 - ABC.mp3"},
        {7, 120, "Seven", "007 - Seven.mp3"},
        {2, 3, "", "02.mp3"},
        {3, 3, "/", "03.mp3"},
        {1, 3, "  spaced  . dots..", "01 -   spaced  . dots...mp3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChapterFileName(c.number, c.total, c.title, "mp3"), c.name)
            << c.name.toStdString();

    // Four bytes per emoji: the title is cut by whole characters to 255 bytes at most.
    const QString longName =
        ChapterFileName(12, 20, QString(100, u'x') + emoji.repeated(60), "wav");
    // The prefix, 100 letters and the extension take 109 bytes. Of the 146 left, 36 emoji fill
    // 144, so the name has 253.
    EXPECT_LE(longName.toUtf8().size(), 255);
    EXPECT_GE(longName.toUtf8().size(), 252);
    EXPECT_TRUE(longName.startsWith("12 - xxx") && longName.endsWith(emoji + ".wav"));
    EXPECT_EQ(QString::fromUtf8(longName.toUtf8()), longName) << "no half of a surrogate pair";
}

TEST(ChapterFolder, IsTheDestinationWithoutItsExtension) {
    // Only the last suffix goes; earlier dots belong to the name.
    EXPECT_EQ(ChapterFolder("/books/my.book.mp3"), "/books/my.book");
    EXPECT_EQ(ChapterFolder("out/Book.wav"), "out/Book");
}
