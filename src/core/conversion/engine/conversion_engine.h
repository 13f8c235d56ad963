#pragma once

#include "conversion/engine/file_converter.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

class RunControl;

// Converts a batch of files on worker threads. Files are taken in groups (see batch_plan.h): a
// group runs on one worker from its first file to its last, so a destination is never written by
// two workers at once; each worker has its own FileConverter and with it its own tag components.
//
// What happens is told by signals, emitted on the worker that converts the file. A window
// connects them as usual (queued to its thread); the command line connects them with
// Qt::DirectConnection and needs no event loop.
class ConversionEngine : public QObject {
    Q_OBJECT
public:
    // files[i] is converted as it stands; groups hold indexes into files.
    ConversionEngine(std::vector<FileConversionRequest> files, std::vector<std::vector<int>> groups,
                     int workers, RunControl& control, QObject* parent = nullptr);
    // Stops a run still going and waits for its workers.
    ~ConversionEngine() override;

    // A folder all outputs go to, checked before every file: once it cannot be entered, the run
    // stops (outputFolderLost) and the files not started stay so. Set before start().
    void setOutputFolder(const QString& folder) { outputFolder_ = folder; }

    int workers() const { return workers_; }
    void start();
    // True once every worker has ended (and then joined); false after `timeout` otherwise.
    bool wait(std::chrono::milliseconds timeout);

    // The encoded MP3 bytes one of `workers` keeps in memory before writing: together they hold
    // no more than one file's buffer (kMp3WriteThreshold), in whole growth steps of the buffer,
    // each at least one step.
    static std::size_t mp3WriteShare(int workers);

Q_SIGNALS:
    void fileStarted(int worker, int index);
    // The file's percent, each time it changes.
    void fileProgress(int worker, int index, int percent);
    void fileFinished(int worker, int index, const FileConversionResult& result);
    void outputFolderLost(const QString& folder);
    // Every worker has ended: all files done, or the run stopped.
    void finished();

private:
    void work(int worker);
    void convertFile(FileConverter& converter, int worker, int index);
    bool shouldHalt() const;

    const std::vector<FileConversionRequest> files_;
    const std::vector<std::vector<int>> groups_;
    const int workers_;
    RunControl& control_;
    QString outputFolder_;

    std::vector<std::thread> threads_;
    std::atomic<std::size_t> nextGroup_{0};
    std::atomic<bool> folderLost_{false};
    std::mutex mutex_;
    std::condition_variable workersEnded_;
    int endedWorkers_ = 0;
};
