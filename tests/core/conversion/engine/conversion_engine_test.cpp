// The engine's workers: pause holds them, resume and stop reach them, a group stays on one.

#include "core/conversion/engine/conversion_engine.h"
#include "core/conversion/engine/run_control.h"
#include "core/conversion/mp3_buffer.h"
#include "open_files.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

using namespace std::chrono_literals;
using testsupport::fixture;
using testsupport::ScratchDir;
using Outcome = FileConversionResult::Outcome;

namespace {

// `source` converted alone into `folder`, without pause or stop; the output's path.
QString convertWhole(const QString& source, const QString& folder) {
    RunControl control;
    FileConverter converter(control);
    FileConversionRequest request;
    request.source = source;
    request.settings.format = OutputFormat::Wav;
    request.destination = OutputPath(source, OutputFormat::Wav, folder);
    EXPECT_EQ(converter.convert(request).outcome, FileConversionResult::Outcome::Converted);
    return request.destination;
}

std::vector<FileConversionRequest> wavRequests(const QStringList& sources, const QString& out) {
    std::vector<FileConversionRequest> requests;
    for (const QString& source : sources) {
        FileConversionRequest& request = requests.emplace_back();
        request.source = source;
        request.settings.format = OutputFormat::Wav;
        request.destination = OutputPath(source, OutputFormat::Wav, out);
    }
    return requests;
}

std::vector<std::vector<int>> oneGroupEach(int files) {
    std::vector<std::vector<int>> groups;
    for (int i = 0; i < files; ++i)
        groups.push_back({i});
    return groups;
}

// Lets the test hold workers at a point until it has seen all of them there. Plain atomics and
// short sleeps: the gate is the test's own, and ThreadSanitizer here loses track of a mutex taken
// back inside libstdc++'s condition_variable::wait.
class Gate {
public:
    explicit Gate(int expected) : expected_(expected) {}
    // Called by a worker: waits until the test opened the gate.
    void arriveAndWait() {
        ++arrived_;
        while (!open_.load())
            std::this_thread::sleep_for(1ms);
    }
    // Waits until `expected` workers arrived.
    bool waitForAll() {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (arrived_.load() < expected_) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    void open() { open_.store(true); }

private:
    const int expected_;
    std::atomic<int> arrived_{0};
    std::atomic<bool> open_{false};
};

} // namespace

// Both workers are held in the middle of their files (each has written some audio): while
// paused, neither output grows and no file ends; after resume both outputs hold the bytes of a
// run without a pause.
TEST(ConversionEngine, PauseHoldsEveryWorkerAndResumeFinishesTheirFiles) {
    ScratchDir dir;
    const QStringList sources{fixture("ramp_20s.m4a"), fixture("aac_stereo_44100.m4a")};
    const QString out = dir.file("out");
    ASSERT_TRUE(QDir().mkdir(out));
    RunControl control;
    ConversionEngine engine(wavRequests(sources, out), oneGroupEach(2), 2, control);
    Gate midFile(2);
    std::mutex mutex;
    std::set<int> reachedTen;
    std::map<int, Outcome> outcomes;
    QObject::connect(
        &engine, &ConversionEngine::fileProgress, &engine,
        [&](int, int index, int percent) {
            if (percent < 10)
                return;
            {
                std::lock_guard lock(mutex);
                if (!reachedTen.insert(index).second)
                    return;
            }
            midFile.arriveAndWait();
        },
        Qt::DirectConnection);
    QObject::connect(
        &engine, &ConversionEngine::fileFinished, &engine,
        [&](int, int index, const FileConversionResult& result) {
            std::lock_guard lock(mutex);
            outcomes[index] = result.outcome;
        },
        Qt::DirectConnection);
    engine.start();
    ASSERT_TRUE(midFile.waitForAll());
    control.pause();
    midFile.open();

    // The outputs are written into unnamed files until they are complete: what the workers
    // wrote is what the files open in the folder hold.
    const auto written = [&out] { return testsupport::bytesOpenIn(out); };
    qint64 held = 0;
    EXPECT_TRUE(testsupport::staysPut(
        written, [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }, &held))
        << "a paused worker went on writing";
    EXPECT_GT(held, 0);
    EXPECT_EQ(testsupport::openFilesIn(out).size(), 2) << "both files are still being written";
    EXPECT_FALSE(engine.wait(0ms)) << "no worker ended while paused";
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(outcomes.empty());
    }

    control.resume();
    ASSERT_TRUE(engine.wait(120s));
    EXPECT_EQ(outcomes, (std::map<int, Outcome>{{0, Outcome::Converted}, {1, Outcome::Converted}}));
    EXPECT_TRUE(testsupport::openFilesIn(out).isEmpty());
    const QString whole = dir.file("whole");
    ASSERT_TRUE(QDir().mkdir(whole));
    for (const QString& source : sources) {
        const QString resumed = OutputPath(source, OutputFormat::Wav, out);
        EXPECT_EQ(testsupport::readFile(resumed),
                  testsupport::readFile(convertWhole(source, whole)))
            << qPrintable(resumed);
    }
}

// Stop while two workers convert and a third file waits: the two end stopped with shorter files,
// the third never starts, and the end is told. The signals go through a real event loop, queued
// to this thread, as a window receives them.
TEST(ConversionEngine, StopEndsTheFilesInProgressAndStartsNoOther) {
    testsupport::ensureCoreApplication();
    ScratchDir dir;
    const QStringList sources{fixture("ramp_20s.m4a"), fixture("aac_stereo_44100.m4a"),
                              fixture("mono_22050.m4a")};
    const QString out = dir.file("out");
    ASSERT_TRUE(QDir().mkdir(out));
    RunControl control;
    ConversionEngine engine(wavRequests(sources, out), oneGroupEach(3), 2, control);
    QObject receiver;
    std::set<int> started;
    std::map<int, FileConversionResult> results;
    bool finished = false;
    // Both workers wait in the middle of their files until the stop was asked for.
    Gate midFile(2);
    std::mutex mutex;
    std::set<int> waited;
    QObject::connect(
        &engine, &ConversionEngine::fileProgress, &engine,
        [&](int, int index, int percent) {
            {
                std::lock_guard lock(mutex);
                if (percent == 0 || !waited.insert(index).second)
                    return;
            }
            midFile.arriveAndWait();
        },
        Qt::DirectConnection);
    QObject::connect(&engine, &ConversionEngine::fileStarted, &receiver,
                     [&](int, int index) { started.insert(index); });
    QObject::connect(
        &engine, &ConversionEngine::fileFinished, &receiver,
        [&](int, int index, const FileConversionResult& result) { results[index] = result; });
    QObject::connect(&engine, &ConversionEngine::finished, &receiver, [&] { finished = true; });
    engine.start();
    ASSERT_TRUE(midFile.waitForAll());
    control.stop();
    midFile.open();
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return finished; }, 60000));
    EXPECT_TRUE(engine.wait(0ms));

    EXPECT_EQ(started, (std::set<int>{0, 1}));
    ASSERT_EQ(results.size(), 2u);
    for (const auto& [index, result] : results) {
        EXPECT_EQ(result.outcome, Outcome::Stopped) << index;
        const qint64 size = QFileInfo(result.output).size();
        EXPECT_GT(size, 44) << index;
        EXPECT_LT(size, QFileInfo(convertWhole(sources[index], dir.path())).size()) << index;
    }
    EXPECT_FALSE(QFileInfo::exists(out + "/mono_22050.wav"));
}

// Closing the program during a paused run destroys the engine: that stops its workers where they
// wait, so the close ends at once with the files stopped, instead of waiting for a resume that
// never comes.
TEST(ConversionEngine, ClosingDuringAPausedRunEndsItsWorkers) {
    ScratchDir dir;
    const QStringList sources{fixture("ramp_20s.m4a"), fixture("aac_stereo_44100.m4a")};
    const QString out = dir.file("out");
    ASSERT_TRUE(QDir().mkdir(out));
    RunControl control;
    auto engine =
        std::make_unique<ConversionEngine>(wavRequests(sources, out), oneGroupEach(2), 2, control);
    Gate midFile(2);
    std::mutex mutex;
    std::set<int> waited;
    std::map<int, Outcome> outcomes;
    QObject::connect(
        engine.get(), &ConversionEngine::fileProgress, engine.get(),
        [&](int, int index, int percent) {
            {
                std::lock_guard lock(mutex);
                if (percent == 0 || !waited.insert(index).second)
                    return;
            }
            midFile.arriveAndWait();
        },
        Qt::DirectConnection);
    QObject::connect(
        engine.get(), &ConversionEngine::fileFinished, engine.get(),
        [&](int, int index, const FileConversionResult& result) {
            std::lock_guard lock(mutex);
            outcomes[index] = result.outcome;
        },
        Qt::DirectConnection);
    engine->start();
    ASSERT_TRUE(midFile.waitForAll());
    control.pause();
    midFile.open();

    std::atomic<bool> closed{false};
    std::thread closer([&] {
        engine.reset();
        closed.store(true);
    });
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!closed.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    const bool closedInTime = closed.load();
    if (!closedInTime)
        control.resume(); // lets the test end instead of hanging
    closer.join();
    EXPECT_TRUE(closedInTime) << "the close waited on the paused workers";
    EXPECT_EQ(outcomes, (std::map<int, Outcome>{{0, Outcome::Stopped}, {1, Outcome::Stopped}}));
}

// Inputs that share a destination form a group: its files run one after another on one worker
// in their order, while other groups run beside them.
TEST(ConversionEngine, AGroupNeverRunsOnTwoWorkers) {
    ScratchDir dir;
    QStringList sources;
    std::vector<std::vector<int>> groups;
    const char* inputs[] = {"aac_stereo_44100.m4a", "mono_22050.m4a", "alac16.m4a",
                            "stereo_48000.m4a"};
    for (int group = 0; group < 4; ++group) {
        groups.emplace_back();
        for (int i = 0; i < 3; ++i) {
            groups.back().push_back(int(sources.size()));
            sources << fixture(inputs[(group + i) % 4]);
        }
    }
    const QString out = dir.file("out");
    ASSERT_TRUE(QDir().mkdir(out));
    std::vector<FileConversionRequest> requests = wavRequests(sources, out);
    for (std::size_t group = 0; group < groups.size(); ++group) {
        for (const int index : groups[group])
            requests[std::size_t(index)].destination = out + QStringLiteral("/%1.wav").arg(group);
    }

    RunControl control;
    ConversionEngine engine(requests, groups, 3, control);
    std::mutex mutex;
    std::vector<std::pair<int, int>>
        events; // (index, worker): started; (-1 - index, worker): ended
    std::set<QString> writing;
    bool overlapped = false;
    QObject::connect(
        &engine, &ConversionEngine::fileStarted, &engine,
        [&](int worker, int index) {
            std::lock_guard lock(mutex);
            events.emplace_back(index, worker);
            overlapped |= !writing.insert(requests[std::size_t(index)].destination).second;
        },
        Qt::DirectConnection);
    QObject::connect(
        &engine, &ConversionEngine::fileFinished, &engine,
        [&](int worker, int index, const FileConversionResult& result) {
            std::lock_guard lock(mutex);
            EXPECT_EQ(result.outcome, Outcome::Converted) << result.reason.toStdString();
            events.emplace_back(-1 - index, worker);
            writing.erase(requests[std::size_t(index)].destination);
        },
        Qt::DirectConnection);
    engine.start();
    ASSERT_TRUE(engine.wait(120s));

    EXPECT_FALSE(overlapped) << "a destination was written by two workers at once";
    for (const std::vector<int>& group : groups) {
        std::vector<int> order;
        std::set<int> workers;
        for (const auto& [event, worker] : events) {
            if (event >= 0 && std::find(group.begin(), group.end(), event) != group.end()) {
                order.push_back(event);
                workers.insert(worker);
            }
        }
        EXPECT_EQ(order, group) << "in the group's order";
        EXPECT_EQ(workers.size(), 1u);
    }
    EXPECT_EQ(events.size(), 2 * sources.size());
    // The last input of each group is the output that stays.
    FileConverter alone(control);
    for (std::size_t group = 0; group < groups.size(); ++group) {
        FileConversionRequest last = requests[std::size_t(groups[group].back())];
        last.destination = dir.file(QStringLiteral("alone.wav"));
        ASSERT_EQ(alone.convert(last).outcome, Outcome::Converted);
        EXPECT_EQ(testsupport::readFile(requests[std::size_t(groups[group][0])].destination),
                  testsupport::readFile(last.destination))
            << group;
    }
}

// Workers share one file's MP3 write buffer: together they never hold more than one worker
// alone, and one worker alone writes when a run without the engine did.
TEST(ConversionEngine, WorkersTogetherHoldNoMoreThanOneMp3Buffer) {
    const std::size_t alone = ConversionEngine::mp3WriteShare(1);
    EXPECT_GE(alone, kMp3WriteThreshold);
    EXPECT_LT(alone, kMp3WriteThreshold + kMp3BufferStep);
    for (int workers = 2; workers <= 7; ++workers) {
        const std::size_t share = ConversionEngine::mp3WriteShare(workers);
        EXPECT_LE(share * std::size_t(workers), alone) << workers;
        EXPECT_EQ(share % kMp3BufferStep, 0u) << workers;
    }
    EXPECT_EQ(ConversionEngine::mp3WriteShare(64), kMp3BufferStep) << "at least one step";
}
