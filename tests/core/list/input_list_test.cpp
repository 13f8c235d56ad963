/*
 * Drives InputList as the model of a seven-column table: adding files, spotting duplicates,
 * removing rows, setting results and reading cells back by role. Many entries name files that do
 * not exist, because a file that cannot be read still gets a row with its path. Headers, statuses
 * and some tooltips take their words from i18n::langTexts(), which all the tests share. A test
 * that needs such words sets them before reading cells and clears the table at its end, or they
 * would leak into the next test.
 */
#include "core/i18n/lang_texts.h"
#include "core/list/input_list.h"

#include "test_support.h"

#include <QDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using testsupport::fixture;
using testsupport::ScratchDir;

namespace {

// Goes through index() and data() as a view does, so the tests compare the text in the cells and
// not the stored entries.
QStringList column(const InputList& list, int column) {
    QStringList texts;
    for (int row = 0; row < list.rowCount(); ++row)
        texts << list.data(list.index(row, column)).toString();
    return texts;
}

// A list of entries named a, b, c, … in a scratch folder (the files need not exist).
void fill(InputList& list, const ScratchDir& dir, int count) {
    // The names are single letters counted up from a, so count should stay at 26 or below.
    for (int i = 0; i < count; ++i)
        list.AddInputFile(dir.file(QString(QChar(u'a' + i)) + QStringLiteral(".m4a")));
}

} // namespace

TEST(InputList, ShowsTagsDurationAndStatusInItsSevenColumns) {
    i18n::langTexts().setText(17, QStringLiteral("Not converted"));
    InputList list;
    list.AddInputFile(fixture("aac_stereo_44100.m4a"));
    list.AddInputFile(fixture("not_audio.m4a"));
    ASSERT_EQ(list.rowCount(), 2);
    ASSERT_EQ(list.columnCount(), 7);
    QStringList first;
    for (int c = 0; c < 7; ++c)
        first << list.data(list.index(0, c)).toString();
    EXPECT_EQ(first, (QStringList{fixture("aac_stereo_44100.m4a"), "3/12", "Test Title",
                                  "Test Artist", "Test Album", "00:10", "Not converted"}));
    // A file whose tags cannot be read is listed with its path alone.
    EXPECT_EQ(list.data(list.index(1, 0)).toString(), fixture("not_audio.m4a"));
    // An unknown title or duration is an empty cell; the duration must not show as "00:00".
    EXPECT_EQ(list.data(list.index(1, 2)).toString(), QString());
    EXPECT_EQ(list.data(list.index(1, 5)).toString(), QString());
    i18n::langTexts().clear();
}

TEST(InputList, StatusAndHeaderTextsComeFromTheTextTable) {
    i18n::LangTexts& texts = i18n::langTexts();
    // The first seven keys are the headers in column order, which is not number order; 17 to 20
    // are the statuses. The words differ from the usual ones, so a text built into the list would
    // not match.
    const std::pair<int, const char*> keys[] = {
        {15, "File"},  {162, "No."}, {163, "Name"}, {27, "By"},  {29, "Disc"},  {164, "Time"},
        {16, "State"}, {17, "new"},  {18, "done"},  {19, "bad"}, {20, "halted"}};
    for (const auto& [key, value] : keys)
        texts.setText(key, value);
    EXPECT_EQ(InputList::statusText(EntryStatus::NotConverted), "new");
    EXPECT_EQ(InputList::statusText(EntryStatus::Converted), "done");
    EXPECT_EQ(InputList::statusText(EntryStatus::Failed), "bad");
    EXPECT_EQ(InputList::statusText(EntryStatus::Stopped), "halted");
    // A value outside the enum is shown as a failure.
    EXPECT_EQ(InputList::statusText(EntryStatus(200)), "bad");

    InputList list;
    QStringList headers;
    for (int c = 0; c < 7; ++c)
        headers << list.headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{"File", "No.", "Name", "By", "Disc", "Time", "State"}));

    ScratchDir dir;
    fill(list, dir, 2);
    // A view redraws a cell when dataChanged arrives, so one status change must send exactly one
    // signal.
    int changed = 0;
    QObject::connect(&list, &InputList::dataChanged, [&] { ++changed; });
    list.setStatus(1, EntryStatus::Stopped);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(column(list, 6), (QStringList{"new", "halted"}));
    texts.clear();
}

TEST(InputList, ADuplicateIsTheSameFileAfterResolvingDotsAndLetterCaseCounts) {
    ScratchDir dir;
    QDir().mkpath(dir.file("sub"));
    InputList list;
    // A.m4a is never created on disk, so recognising it again has to work from the path alone.
    EXPECT_TRUE(list.addIfNew(dir.file("A.m4a")));
    EXPECT_FALSE(list.addIfNew(dir.file("A.m4a")));
    EXPECT_FALSE(list.addIfNew(dir.file("sub/../A.m4a")));
    EXPECT_FALSE(list.addIfNew(dir.file("./A.m4a")));
    EXPECT_TRUE(list.addIfNew(dir.file("a.m4a"))); // another file on Linux
    EXPECT_EQ(list.count(), 2);

    // A removed file may be added again.
    list.removeEntries({0});
    // Removing row 0 must forget that path and no other. If the record of known paths fell out of
    // step with the rows, a removed file could not be added again.
    EXPECT_FALSE(list.IsFileExists(dir.file("A.m4a")));
    EXPECT_TRUE(list.IsFileExists(dir.file("a.m4a")));
    EXPECT_TRUE(list.addIfNew(dir.file("A.m4a")));
    list.clear();
    EXPECT_FALSE(list.IsFileExists(dir.file("a.m4a")));
}

TEST(InputList, RemovalTellsWhichEntryTakesTheFocus) {
    struct Case {
        QList<int> removed;
        int focused;
        QStringList left;
    };
    // The focus goes to the entry after the highest removed row, counted in the shortened list.
    // Removing 0 and 2 from a, b, c, d leaves b, d; the next entry was row 3, and with two rows
    // gone before it, it is now row 1. If nothing follows, or nothing was removed, the answer is
    // -1. Repeats and rows outside the list are ignored, so {1, 1, 9, -1} acts like {1}.
    const Case cases[] = {
        {{1, 2}, 1, {"a", "d"}},    // the fourth becomes focused
        {{2, 1}, 1, {"a", "d"}},    // selection order does not matter
        {{3}, -1, {"a", "b", "c"}}, // the last one: no focus
        {{0, 2}, 1, {"b", "d"}},    // the entry after the last removed one
        {{0, 1, 2, 3}, -1, {}},     // clear list
        {{1, 1, 9, -1}, 1, {"a", "c", "d"}},
        {{}, -1, {"a", "b", "c", "d"}},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        InputList list;
        fill(list, dir, 4);
        EXPECT_EQ(list.removeEntries(c.removed), c.focused);
        QStringList left;
        for (const QString& path : column(list, 0))
            left << QFileInfo(path).completeBaseName();
        EXPECT_EQ(left, c.left);
    }
}

TEST(InputList, OnlyRegularFilesAreReadForTags) {
    ScratchDir dir;
    // The name has an accepted extension, so only a look at the file's type can keep the pipe from
    // being opened. Opening a pipe to read waits until somebody opens it to write.
    const QString fifo = dir.file("pipe.aac");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    InputList list;
    list.AddInputFile(fifo); // would block for ever if it were opened
    list.AddInputFile(dir.path());
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.entry(0).FileName, fifo);
    EXPECT_EQ(list.entry(0).DurationText, QString());
}

TEST(InputList, AcceptedExtensionsInAnyLetterCase) {
    for (const char* name : {"a.m4a", "b.M4B", "c.aac", "d.Mp4", "e.3GP", "/x y/f.m4b"})
        EXPECT_TRUE(IsInputFileExtension(name)) << name;
    // Only the last extension counts, so "c.m4a.txt" is refused, and "m4a" without a dot is a
    // plain name.
    for (const char* name : {"a.wav", "b.mp3", "m4a", "c.m4a.txt", "folder", ""})
        EXPECT_FALSE(IsInputFileExtension(name)) << name;
}

// The status cell tells why: a failed or stopped entry's reason as the engine gave it, a stop
// without one from the text table, the warnings of a file converted anyway, and nothing for an
// entry not converted yet or converted cleanly. Screen readers get the same text as the tooltip,
// and a new start (status 0) forgets the last run's reason.
TEST(InputList, TheStatusCellExplainsAFailureAStopAndWarnings) {
    i18n::langTexts().setText(1360, QStringLiteral("Stopped before the end."));
    InputList list;
    ScratchDir dir;
    fill(list, dir, 6);
    const QString damaged = QStringLiteral("0:04 to 0:05 damaged, replaced by silence");
    // The third argument is the reason and the fourth the list of warnings.
    list.setResult(0, EntryStatus::Failed, QStringLiteral("the file does not exist"), {});
    list.setResult(1, EntryStatus::Stopped, QStringLiteral("the output folder is full"), {});
    list.setResult(2, EntryStatus::Stopped, {}, {});
    list.setResult(3, EntryStatus::Converted, {}, {damaged, QStringLiteral("the end is missing")});
    list.setResult(4, EntryStatus::Converted, {}, {});
    list.setResult(5, EntryStatus::Failed, QStringLiteral("cut short"), {});
    int changed = 0;
    QObject::connect(&list, &InputList::dataChanged,
                     [&](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                         // Adds 1 only when a signal names both roles. Without them a view or
                         // screen reader could keep the old explanation.
                         changed += roles.contains(Qt::ToolTipRole) &&
                                    roles.contains(Qt::AccessibleDescriptionRole);
                     });
    // Row 5 had the reason "cut short", which must be gone afterwards, so its expected text is
    // empty.
    list.setStatus(5, EntryStatus::NotConverted);
    EXPECT_EQ(changed, 1);

    const QStringList expected{"the file does not exist",
                               "the output folder is full",
                               "Stopped before the end.",
                               damaged + "\nthe end is missing",
                               "",
                               ""};
    for (int row = 0; row < list.count(); ++row) {
        const QModelIndex cell = list.index(row, InputList::ColumnStatus);
        EXPECT_EQ(list.data(cell, Qt::ToolTipRole).toString(), expected[row]) << row;
        EXPECT_EQ(list.data(cell, Qt::AccessibleDescriptionRole).toString(), expected[row]) << row;
        // With nothing to explain, the cell must return an invalid value, not an empty string.
        EXPECT_EQ(list.data(cell, Qt::ToolTipRole).isValid(), !expected[row].isEmpty()) << row;
        // Other cells keep their own tooltip (the path) or none.
        EXPECT_FALSE(list.data(list.index(row, InputList::ColumnTitle), Qt::ToolTipRole).isValid());
        EXPECT_FALSE(
            list.data(list.index(row, InputList::ColumnFileName), Qt::AccessibleDescriptionRole)
                .isValid());
    }
    i18n::langTexts().clear();
}

TEST(InputList, TheDurationCellCountsABooksChapters) {
    // The count takes the place of %d, so the three chapters of the book give "Chapters: 3". A
    // file without chapters gets no tooltip at all, not a count of 0.
    i18n::langTexts().setText(1348, QStringLiteral("Chapters: %d"));
    InputList list;
    list.AddInputFile(testsupport::fixture("book_chapters.m4b"));
    list.AddInputFile(testsupport::fixture("alac16.m4a"));
    const QModelIndex book = list.index(0, InputList::ColumnDuration);
    EXPECT_EQ(list.data(book, Qt::ToolTipRole).toString(), "Chapters: 3");
    EXPECT_EQ(list.data(book, Qt::AccessibleDescriptionRole).toString(), "Chapters: 3");
    EXPECT_FALSE(list.data(list.index(1, InputList::ColumnDuration), Qt::ToolTipRole).isValid());
    i18n::langTexts().clear();
}
