#include "conversion/engine/conversion_engine.h"

#include "conversion/engine/run_control.h"
#include "conversion/mp3_buffer.h"
#include "conversion/output_path.h"

#include <algorithm>

ConversionEngine::ConversionEngine(std::vector<FileConversionRequest> files,
                                   std::vector<std::vector<int>> groups, int workers,
                                   RunControl& control, QObject* parent)
    : QObject(parent), files_(std::move(files)), groups_(std::move(groups)),
      workers_(std::max(1, workers)), control_(control) {}

ConversionEngine::~ConversionEngine() {
    if (wait(std::chrono::milliseconds(0)))
        return;
    control_.stop();
    // A paused run is woken by the stop.
    wait(std::chrono::milliseconds::max());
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
        if (timeout == std::chrono::milliseconds::max())
            workersEnded_.wait(lock, allEnded);
        else if (!workersEnded_.wait_for(lock, timeout, allEnded))
            return false;
    }
    for (std::thread& thread : threads_) {
        if (thread.joinable())
            thread.join();
    }
    return true;
}

std::size_t ConversionEngine::mp3WriteShare(int workers) {
    // One file's buffer grows to the first step at or above the threshold before it is written.
    const std::size_t steps = (kMp3WriteThreshold + kMp3BufferStep - 1) / kMp3BufferStep;
    const std::size_t share = steps / std::size_t(std::max(1, workers));
    return std::max<std::size_t>(1, share) * kMp3BufferStep;
}

bool ConversionEngine::shouldHalt() const {
    return control_.stopRequested() || folderLost_.load();
}

void ConversionEngine::work(int worker) {
    FileConverter converter(control_, mp3WriteShare(workers_));
    while (!shouldHalt()) {
        const std::size_t group = nextGroup_.fetch_add(1);
        if (group >= groups_.size())
            break;
        for (const int index : groups_[group]) {
            if (shouldHalt())
                break;
            convertFile(converter, worker, index);
        }
    }
    bool last = false;
    {
        std::lock_guard lock(mutex_);
        last = ++endedWorkers_ == workers_;
    }
    if (last)
        Q_EMIT finished();
    workersEnded_.notify_all();
}

void ConversionEngine::convertFile(FileConverter& converter, int worker, int index) {
    // The folder is checked before every file: one that went away stops the run.
    if (!outputFolder_.isEmpty() && !CanEnterFolder(outputFolder_)) {
        if (!folderLost_.exchange(true))
            Q_EMIT outputFolderLost(outputFolder_);
        return;
    }
    Q_EMIT fileStarted(worker, index);
    const FileConversionResult result =
        converter.convert(files_[std::size_t(index)], [this, worker, index](int percent) {
            Q_EMIT fileProgress(worker, index, percent);
        });
    Q_EMIT fileFinished(worker, index, result);
}
