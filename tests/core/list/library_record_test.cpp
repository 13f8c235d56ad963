// The record of an output folder on disk: what one run puts is there for the next, runs that
// save into one folder at once each add what they wrote, and a file that is no record of ours
// is ignored.

#include "core/list/library_record.h"

#include "test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using testsupport::readFile;
using testsupport::ScratchDir;
using testsupport::writeFile;

namespace {

RecordedOutput entry(const QString& output, const QString& input, std::int64_t size = 10) {
    return {{output, 100, 1000}, {input, size, 2000}, {{"format", "mp3"}, {"bitrate", 128}}};
}

} // namespace

TEST(LibraryRecord, KeepsWhatARunPutForTheNext) {
    ScratchDir dir;
    {
        LibraryRecord record(dir.path());
        EXPECT_EQ(record.size(), 0u);
        record.put(entry("Music/A/Intro.mp3", "Music/A/Intro.m4a"));
        record.put(entry("Unknown Title.mp3", "b.m4a"));
        record.put(entry("Unknown Title (2).mp3", "b.m4a", 20));         // kept both
        record.put(entry("Music/A/Intro.mp3", "Music/A/Intro.m4a", 30)); // converted again
        ASSERT_FALSE(record.save());
    }
    const LibraryRecord again(dir.path());
    EXPECT_EQ(again.size(), 3u);
    // An output is found as a drive that ignores letter case finds it.
    const std::optional<RecordedOutput> intro = again.byOutput("music/a/INTRO.mp3");
    ASSERT_TRUE(intro);
    EXPECT_EQ(*intro, entry("Music/A/Intro.mp3", "Music/A/Intro.m4a", 30));
    const std::vector<RecordedOutput> b = again.byInput("b.m4a");
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[1].output.path, "Unknown Title (2).mp3");
    EXPECT_TRUE(again.byInput("a.m4a").empty());
    // Nothing but the record itself is left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{LibraryRecord::kFileName});
}

TEST(LibraryRecord, RunsSavingIntoOneFolderAtOnceKeepEachOthersEntries) {
    ScratchDir dir;
    constexpr int kRuns = 6;
    std::vector<std::thread> runs;
    for (int run = 0; run < kRuns; ++run) {
        runs.emplace_back([&dir, run] {
            LibraryRecord record(dir.path()); // each read before the others saved
            for (int file = 0; file < 50; ++file)
                record.put(entry(QStringLiteral("%1-%2.mp3").arg(run).arg(file), "x.m4a"));
            EXPECT_FALSE(record.save());
        });
    }
    for (std::thread& run : runs)
        run.join();
    EXPECT_EQ(LibraryRecord(dir.path()).size(), std::size_t(kRuns * 50));
}

TEST(LibraryRecord, AFileThatIsNoRecordOfOursIsIgnored) {
    for (const QByteArray& text : {QByteArray("not json at all"), QByteArray("{\"version\": 99}"),
                                   QByteArray("[1, 2, 3]")}) {
        ScratchDir dir;
        const QString path = dir.file(LibraryRecord::kFileName);
        ASSERT_TRUE(writeFile(path, text));
        LibraryRecord record(dir.path());
        EXPECT_EQ(record.size(), 0u) << text.constData();
        record.put(entry("a.mp3", "a.m4a"));
        ASSERT_FALSE(record.save());
        EXPECT_EQ(LibraryRecord(dir.path()).size(), 1u);
    }
}
