/*
 * Runs conversions on a fixed number of threads that draw groups of files from one queue. The
 * queue is filled by the constructor or by submit; each worker takes a group, converts its files
 * in order and reports them by signals, until the queue is empty with submissions ended, or the
 * run halts. mutex_ guards the queue, the output folder and the count of ended workers, on which
 * wait relies before it joins the threads. A halt lets the file in hand come to its own end and
 * starts no other.
 */
#include "core/conversion/engine/conversion_engine.h"

#include "core/conversion/engine/run_control.h"
#include "core/conversion/mp3_buffer.h"
#include "core/list/output_path.h"

#include <QMetaMethod>

#include <algorithm>

ConversionEngine::ConversionEngine(std::vector<FileConversionRequest> files,
                                   std::vector<std::vector<int>> groups, int workers,
                                   RunControl& control, QObject* parent)
    : ConversionEngine(workers, control, parent) {
    for (const std::vector<int>& indexes : groups) {
        Group& group = queue_.emplace_back();
        for (const int index : indexes)
            group.push_back({index, files[std::size_t(index)]});
    }
    // No worker exists yet, so the queue is filled without the lock; with submissions ended, the
    // workers leave once it is empty.
    submissionsEnded_ = true;
}

ConversionEngine::ConversionEngine(int workers, RunControl& control, QObject* parent)
    : QObject(parent), workers_(std::max(1, workers)), control_(control) {}

ConversionEngine::~ConversionEngine() {
    // Also true when start() was never called: no threads and no ended workers count as equal.
    if (wait(std::chrono::milliseconds(0)))
        return;
    control_.stop();
    // A paused run is woken by the stop, a worker waiting for a file by the end of submissions.
    endSubmissions();
    wait(std::chrono::milliseconds::max());
}

void ConversionEngine::submit(int id, FileConversionRequest request) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(Group{File{id, std::move(request)}});
    }
    queueChanged_.notify_one();
}

void ConversionEngine::endSubmissions() {
    {
        std::lock_guard lock(mutex_);
        submissionsEnded_ = true;
    }
    queueChanged_.notify_all();
}

// False only when the queue is empty and submissions have ended, so groups queued before
// endSubmissions() are still handed out.
bool ConversionEngine::takeGroup(Group& group) {
    std::unique_lock lock(mutex_);
    queueChanged_.wait(lock, [this] { return !queue_.empty() || submissionsEnded_; });
    if (queue_.empty())
        return false;
    group = std::move(queue_.front());
    queue_.pop_front();
    return true;
}

void ConversionEngine::start() {
    // A queued fileFinished needs its argument's type registered; done here, before the workers
    // exist, instead of by the first two workers that finish at the same moment.
    qRegisterMetaType<FileConversionResult>();
    threads_.reserve(std::size_t(workers_));
    for (int worker = 0; worker < workers_; ++worker)
        threads_.emplace_back([this, worker] { work(worker); });
}

bool ConversionEngine::wait(std::chrono::milliseconds timeout) {
    {
        std::unique_lock lock(mutex_);
        const auto allEnded = [this] { return endedWorkers_ == int(threads_.size()); };
        // The longest timeout means no limit; added to the present time it would overflow.
        if (timeout == std::chrono::milliseconds::max())
            workersEnded_.wait(lock, allEnded);
        // On the system clock, as ThreadSanitizer follows that wait (see segmented_mp3.cpp).
        else if (!workersEnded_.wait_until(lock, std::chrono::system_clock::now() + timeout,
                                           allEnded))
            return false;
    }
    for (std::thread& thread : threads_) {
        if (thread.joinable())
            thread.join();
    }
    return true;
}

// Whole steps, rounded down: if the threshold takes 10 steps, 4 workers get 2 each, while 16 would
// get 0 and are raised to 1.
std::size_t ConversionEngine::mp3WriteShare(int workers) {
    // One file's buffer grows to the first step at or above the threshold before it is written.
    const std::size_t steps = (kMp3WriteThreshold + kMp3BufferStep - 1) / kMp3BufferStep;
    const std::size_t share = steps / std::size_t(std::max(1, workers));
    return std::max<std::size_t>(1, share) * kMp3BufferStep;
}

void ConversionEngine::setOutputFolder(const QString& folder) {
    std::lock_guard lock(mutex_);
    outputFolder_ = folder;
}

bool ConversionEngine::checkOutputFolder() {
    QString folder;
    {
        // Copied so that the folder is tried without holding the lock, which submit() and
        // takeGroup() need too.
        std::lock_guard lock(mutex_);
        folder = outputFolder_;
    }
    if (folder.isEmpty() || CanEnterFolder(folder))
        return true;
    // The exchange gives false to one caller only, so the signal goes out once however many
    // workers notice.
    if (!folderLost_.exchange(true))
        Q_EMIT outputFolderLost(folder);
    return false;
}

bool ConversionEngine::shouldHalt() const {
    return control_.stopRequested() || folderLost_.load();
}

void ConversionEngine::work(int worker) {
    FileConverter converter(control_, mp3WriteShare(workers_));
    Group group;
    // The halt is checked first, as takeGroup() may block and a stop alone does not wake it.
    while (!shouldHalt() && takeGroup(group)) {
        for (const File& file : group) {
            if (shouldHalt())
                break;
            convertFile(converter, worker, file);
        }
    }
    bool last = false;
    {
        std::lock_guard lock(mutex_);
        // Compared with workers_, not threads_.size(): start() may still be adding threads when a
        // quick worker ends.
        last = ++endedWorkers_ == workers_;
    }
    if (last)
        Q_EMIT finished();
    workersEnded_.notify_all();
}

void ConversionEngine::convertFile(FileConverter& converter, int worker, const File& file) {
    // The folder is checked before every file: one that went away stops the run.
    if (!checkOutputFolder())
        return;
    const int id = file.id;
    Q_EMIT fileStarted(worker, id);
    FileConverter::Opened opened;
    // Left empty when nothing listens, which makes the converter skip working out the length.
    if (isSignalConnected(QMetaMethod::fromSignal(&ConversionEngine::fileOpened)))
        opened = [this, worker, id](double seconds) { Q_EMIT fileOpened(worker, id, seconds); };
    const FileConversionResult result = converter.convert(
        file.request, [this, worker, id](int percent) { Q_EMIT fileProgress(worker, id, percent); },
        opened);
    Q_EMIT fileFinished(worker, id, result);
}
