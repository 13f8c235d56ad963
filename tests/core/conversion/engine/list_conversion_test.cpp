// A run over the live input list: statuses and reasons, entries removed and added meanwhile,
// destinations shared by two entries, stop, and a run that cannot go on. Real files, a real event
// loop, real worker threads.

#include "core/conversion/engine/list_conversion.h"
#include "core/list/input_list.h"
#include "open_files.h"
#include "test_support.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using testsupport::fixture;
using testsupport::ScratchDir;

namespace {

// WAV outputs in `out`, named after the entry; `destination` may choose another name.
ListConversion::Prepare wavInto(const QString& out,
                                std::function<QString(const QString& source)> destination = {}) {
    return [out, destination](const TInputFile& entry, FileConversionRequest& request,
                              FileConversionResult&) {
        request.source = entry.FileName;
        request.settings.format = OutputFormat::Wav;
        request.destination = destination ? destination(entry.FileName)
                                          : OutputPath(entry.FileName, OutputFormat::Wav, out);
        return ListConversion::Prepared::Convert;
    };
}

QList<int> statuses(const InputList& list) {
    QList<int> result;
    for (int row = 0; row < list.count(); ++row)
        result << int(list.entry(row).Status);
    return result;
}

struct Watch {
    bool finished = false;
    bool halted = false;
    int mostAtOnce = 0;
    QList<int> finishedRows;

    explicit Watch(ListConversion& run) {
        QObject::connect(&run, &ListConversion::fileStarted, &run, [this, &run] {
            mostAtOnce = std::max(mostAtOnce, int(run.activeRows().size()));
        });
        QObject::connect(&run, &ListConversion::fileFinished, &run,
                         [this](int row) { finishedRows << row; });
        QObject::connect(&run, &ListConversion::finished, &run, [this] { finished = true; });
        QObject::connect(&run, &ListConversion::halted, &run, [this] { halted = true; });
    }
    bool waitForEnd() {
        return testsupport::processEventsUntil([this] { return finished; }, 120000);
    }
};

class ListConversionTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ensureCoreApplication();
        out = dir.file("out");
        ASSERT_TRUE(QDir().mkdir(out));
    }
    void add(const QStringList& fixtures) {
        for (const QString& name : fixtures)
            list.AddInputFile(fixture(name));
    }

    ScratchDir dir;
    QString out;
    InputList list;
};

} // namespace

TEST_F(ListConversionTest, ConvertsEveryEntryOnTwoWorkersAndKeepsEachReason) {
    add({"ramp_20s.m4a", "aac_stereo_44100.m4a", "mono_22050.m4a", "alac16.m4a"});
    list.AddInputFile(dir.file("gone.m4a"));   // listed, then removed from the disk
    list.setStatus(3, EntryStatus::Converted); // converted before: not again
    ListConversion run(list, 2, wavInto(out));
    Watch watch(run);
    run.start();
    ASSERT_TRUE(watch.waitForEnd());

    EXPECT_EQ(statuses(list), (QList<int>{1, 1, 1, 1, 2}));
    EXPECT_EQ(watch.mostAtOnce, 2);
    EXPECT_EQ(run.converted(), 3);
    EXPECT_EQ(run.failed(), 1);
    EXPECT_EQ(run.position(), run.total());
    EXPECT_EQ(run.total(), 500u);
    EXPECT_FALSE(list.entry(4).FailureReason.isEmpty());
    EXPECT_TRUE(list.entry(0).FailureReason.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(out + "/alac16.wav"));
    for (const QString name : {"ramp_20s.wav", "aac_stereo_44100.wav", "mono_22050.wav"})
        EXPECT_GT(QFileInfo(out + "/" + name).size(), 44) << name.toStdString();
    // A new status clears what the last run left.
    list.setStatus(4, EntryStatus::NotConverted);
    EXPECT_TRUE(list.entry(4).FailureReason.isEmpty());
}

// Once the first file has started: the entry converting on the other worker is removed (its
// result is dropped), an entry not yet started is removed (never converted) and one is added
// at the end (converted in the same run).
TEST_F(ListConversionTest, FollowsTheListAsItChanges) {
    add({"ramp_20s.m4a", "aac_stereo_44100.m4a", "mono_22050.m4a", "alac16.m4a"});
    ListConversion run(list, 2, wavInto(out));
    Watch watch(run);
    bool changed = false;
    QObject::connect(&run, &ListConversion::fileStarted, &run, [&](int row) {
        if (changed || row != 1)
            return;
        changed = true;
        list.removeEntries({1, 2}); // converting, and not yet started
        list.AddInputFile(fixture("stereo_48000.m4a"));
    });
    run.start();
    ASSERT_TRUE(watch.waitForEnd());

    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(QFileInfo(list.entry(2).FileName).fileName(), "stereo_48000.m4a");
    EXPECT_EQ(statuses(list), (QList<int>{1, 1, 1}));
    EXPECT_TRUE(watch.finishedRows.contains(-1)) << "the removed entry's result was dropped";
    EXPECT_FALSE(QFileInfo::exists(out + "/mono_22050.wav"));
    EXPECT_TRUE(QFileInfo::exists(out + "/stereo_48000.wav"));
}

// Entries with one destination convert one after the other, in list order: the last one's
// output is what stays, never two writers at once.
TEST_F(ListConversionTest, EntriesWithOneDestinationNeverConvertAtOnce) {
    add({"ramp_20s.m4a", "mono_22050.m4a", "aac_stereo_44100.m4a"});
    const QString same = out + "/same.wav";
    ListConversion run(list, 3, wavInto(out, [same](const QString&) { return same; }));
    Watch watch(run);
    run.start();
    ASSERT_TRUE(watch.waitForEnd());
    EXPECT_EQ(statuses(list), (QList<int>{1, 1, 1}));
    EXPECT_EQ(watch.mostAtOnce, 1);
    EXPECT_EQ(watch.finishedRows, (QList<int>{0, 1, 2}));
    const QString alone = dir.file("alone");
    ASSERT_TRUE(QDir().mkdir(alone));
    InputList last;
    last.AddInputFile(fixture("aac_stereo_44100.m4a"));
    ListConversion single(last, 1, wavInto(alone));
    Watch singleWatch(single);
    single.start();
    ASSERT_TRUE(singleWatch.waitForEnd());
    EXPECT_EQ(QFileInfo(same).size(), QFileInfo(alone + "/aac_stereo_44100.wav").size());
}

TEST_F(ListConversionTest, StopEndsTheFilesInProgressAndLeavesTheRest) {
    // Two long files, the second a copy: one file is one destination.
    ASSERT_TRUE(QFile::copy(fixture("tone_45s.m4a"), dir.file("tone copy.m4a")));
    add({"tone_45s.m4a"});
    list.AddInputFile(dir.file("tone copy.m4a"));
    add({"mono_22050.m4a"});
    ListConversion run(list, 2, wavInto(out));
    Watch watch(run);
    bool paused = false;
    QObject::connect(&run, &ListConversion::progressChanged, &run, [&] {
        // Paused first, so that the stop reaches workers held in the middle of their files.
        if (!paused && run.activeRows().size() == 2 && run.position() >= 10) {
            paused = true;
            run.pause();
            run.stop();
        }
    });
    run.start();
    ASSERT_TRUE(watch.waitForEnd());
    EXPECT_TRUE(paused);
    EXPECT_EQ(statuses(list), (QList<int>{3, 3, 0}));
    EXPECT_EQ(run.converted(), 0);
    // Each file stopped keeps its part under its own name; nothing else is left, open or not.
    EXPECT_EQ(
        QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
        (QStringList{"tone copy.wav", "tone_45s.wav"}));
    EXPECT_TRUE(testsupport::openFilesIn(out).isEmpty());
}

// Automatic segments: a long MP3 started with workers to spare is encoded on them; two files
// on two workers take one each.
class AutoSegmentsTest : public ListConversionTest, public ::testing::WithParamInterface<int> {};

TEST_P(AutoSegmentsTest, ALoneLongMp3UsesTheIdleWorkers) {
    const int files = GetParam();
    add({"tone_45s.m4a"});
    if (files == 2)
        add({"aac_stereo_44100.m4a"});
    ListConversion run(
        list, 2,
        [this](const TInputFile& entry, FileConversionRequest& request, FileConversionResult&) {
            request.source = entry.FileName;
            request.destination = OutputPath(entry.FileName, OutputFormat::Mp3, out);
            request.settings.segments = ConversionSettings::kAutoSegments;
            return ListConversion::Prepared::Convert;
        });
    Watch watch(run);
    QList<int> used;
    QObject::connect(
        &run, &ListConversion::fileFinished, &run,
        [&used](int, const FileConversionResult& result) { used << result.segmentsUsed; });
    run.start();
    ASSERT_TRUE(watch.waitForEnd());
    EXPECT_EQ(statuses(list), QList<int>(files, 1));
    ASSERT_EQ(used.size(), files);
    // The book is the first to start; with the second file beside it, it gets one worker.
    EXPECT_EQ(used.value(files == 1 ? 0 : used.size() - 1) >= 1, true);
    EXPECT_EQ(files == 1 ? used.value(0) : std::max(used.value(0), used.value(1)),
              files == 1 ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(OneOrTwoFiles, AutoSegmentsTest, ::testing::Values(1, 2));

// Files started together share the workers: a file's pieces take as many of them as it has, so
// the pieces in flight never outnumber the workers (three books on five: 1, 2 and 2, not 1, 2
// and 3).
TEST_F(ListConversionTest, AutoSegmentsOfFilesStartedTogetherFitTheWorkers) {
    for (const QString name : {"a.m4a", "b.m4a", "c.m4a"}) {
        ASSERT_TRUE(QFile::copy(fixture("tone_45s.m4a"), dir.file(name)));
        list.AddInputFile(dir.file(name));
    }
    ListConversion run(
        list, 5,
        [this](const TInputFile& entry, FileConversionRequest& request, FileConversionResult&) {
            request.source = entry.FileName;
            request.destination = OutputPath(entry.FileName, OutputFormat::Mp3, out);
            request.settings.segments = ConversionSettings::kAutoSegments;
            return ListConversion::Prepared::Convert;
        });
    Watch watch(run);
    QList<int> used;
    QObject::connect(
        &run, &ListConversion::fileFinished, &run,
        [&used](int, const FileConversionResult& result) { used << result.segmentsUsed; });
    run.start();
    ASSERT_TRUE(watch.waitForEnd());
    EXPECT_EQ(statuses(list), (QList<int>{1, 1, 1}));
    std::sort(used.begin(), used.end());
    EXPECT_EQ(used, (QList<int>{1, 2, 2}));
}

// A stop as a file starts, before or after a worker began it: it ends stopped either way.
TEST_F(ListConversionTest, AFileStoppedAsItStartsEndsStopped) {
    add({"ramp_20s.m4a", "mono_22050.m4a"});
    ListConversion run(list, 1, wavInto(out));
    Watch watch(run);
    QObject::connect(&run, &ListConversion::fileStarted, &run, [&run] { run.stop(); });
    run.start();
    ASSERT_TRUE(watch.waitForEnd());
    EXPECT_EQ(statuses(list), (QList<int>{3, 0}));
}

TEST_F(ListConversionTest, ARunThatCannotGoOnStartsNoFurtherFile) {
    add({"ramp_20s.m4a", "mono_22050.m4a", "aac_stereo_44100.m4a"});
    int prepared = 0;
    const ListConversion::Prepare wav = wavInto(out);
    ListConversion run(
        list, 1,
        [&](const TInputFile& entry, FileConversionRequest& request, FileConversionResult& known) {
            return ++prepared < 2 ? wav(entry, request, known) : ListConversion::Prepared::Halt;
        });
    Watch watch(run);
    run.start();
    ASSERT_TRUE(watch.waitForEnd());
    EXPECT_TRUE(watch.halted);
    EXPECT_EQ(statuses(list), (QList<int>{1, 0, 0}));
}

// Entries the front end settles without a conversion (skipped, or failed before any file is
// opened) get their result at once and count as done; warnings known before a start come first
// among the file's own. A run over many settled entries still ends.
TEST_F(ListConversionTest, EntriesSettledBeforeTheyStartKeepTheirResultAndWarnings) {
    add({"mono_22050.m4a", "aac_stereo_44100.m4a", "alac16.m4a"});
    for (int copy = 0; copy < 300; ++copy)
        list.AddInputFile(dir.file(QString("skipped-%1.m4a").arg(copy)));
    const ListConversion::Prepare wav = wavInto(out);
    ListConversion run(
        list, 2,
        [&](const TInputFile& entry, FileConversionRequest& request, FileConversionResult& known) {
            const QString name = QFileInfo(entry.FileName).fileName();
            if (name.startsWith("skipped")) {
                known.outcome = FileConversionResult::Outcome::Skipped;
                known.reason = "the output exists";
                return ListConversion::Prepared::Settled;
            }
            if (name == "alac16.m4a") {
                known.outcome = FileConversionResult::Outcome::Failed;
                known.reason = "cannot make the folder";
                return ListConversion::Prepared::Settled;
            }
            known.warnings << "written as another name";
            return wav(entry, request, known);
        });
    Watch watch(run);
    QList<QStringList> reported;
    QObject::connect(&run, &ListConversion::fileFinished, &run,
                     [&](int, const FileConversionResult& result) { reported << result.warnings; });
    run.start();
    ASSERT_TRUE(watch.waitForEnd());

    QList<int> expected{1, 1, 2};
    expected << QList<int>(300, int(EntryStatus::Skipped));
    EXPECT_EQ(statuses(list), expected);
    EXPECT_EQ(run.converted(), 2);
    EXPECT_EQ(run.failed(), 1);
    EXPECT_EQ(run.skipped(), 300);
    EXPECT_EQ(run.position(), run.total());
    EXPECT_EQ(list.entry(2).FailureReason, "cannot make the folder");
    EXPECT_EQ(list.entry(3).FailureReason, "the output exists");
    EXPECT_EQ(list.entry(0).Warnings, QStringList{"written as another name"});
    EXPECT_EQ(reported.size(), 303);
    EXPECT_FALSE(QFileInfo::exists(out + "/alac16.wav"));
}

// Settling skipped entries follows a pause and a stop like converting does: paused, no further
// entry is settled until the run resumes; stopped, the rest stay as they were and the run ends.
TEST_F(ListConversionTest, APauseHoldsAndAStopEndsTheSettlingOfSkippedEntries) {
    for (int copy = 0; copy < 40; ++copy)
        list.AddInputFile(dir.file(QString("skipped-%1.m4a").arg(copy)));
    const auto skipAll = [](const TInputFile&, FileConversionRequest&,
                            FileConversionResult& known) {
        known.outcome = FileConversionResult::Outcome::Skipped;
        known.reason = "the output exists";
        return ListConversion::Prepared::Settled;
    };
    const auto settled = [this] { return int(statuses(list).count(int(EntryStatus::Skipped))); };
    {
        ListConversion run(list, 2, skipAll);
        Watch watch(run);
        int seen = 0;
        QObject::connect(&run, &ListConversion::fileFinished, &run, [&] {
            if (++seen == 10)
                run.pause();
        });
        run.start();
        testsupport::processEventsUntil([] { return false; }, 200);
        EXPECT_EQ(settled(), 10) << "entries were settled while paused";
        EXPECT_FALSE(watch.finished);
        run.resume();
        ASSERT_TRUE(watch.waitForEnd());
        EXPECT_EQ(run.skipped(), 40);
    }
    for (int row = 0; row < list.count(); ++row)
        list.setStatus(row, EntryStatus::NotConverted);
    ListConversion run(list, 2, skipAll);
    Watch watch(run);
    int seen = 0;
    QObject::connect(&run, &ListConversion::fileFinished, &run, [&] {
        if (++seen == 10)
            run.stop();
    });
    run.start();
    ASSERT_TRUE(watch.waitForEnd());
    EXPECT_EQ(settled(), 10);
    EXPECT_EQ(run.skipped(), 10);
}
