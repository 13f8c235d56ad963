#pragma once

#include "core/conversion/engine/file_converter.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

class RunControl;

// Converts files on worker threads. Files are taken in groups (see batch_plan.h): a group runs on
// one worker from its first file to its last, so a destination is never written by two workers at
// once; each worker has its own FileConverter and with it its own tag components.
//
// A batch known in advance is handed over whole; a front end that follows a list the user may
// change meanwhile hands over each file as it starts it (submit) and says when there is no more
// (endSubmissions). Every file carries an id of the caller's, which the signals name.
//
// What happens is told by signals, emitted on the worker that converts the file. A window
// connects them as usual (queued to its thread); the command line connects them with
// Qt::DirectConnection and needs no event loop.
class ConversionEngine : public QObject {
    Q_OBJECT
public:
    // files[i] is converted as it stands, with i as its id; groups hold indexes into files.
    ConversionEngine(std::vector<FileConversionRequest> files, std::vector<std::vector<int>> groups,
                     int workers, RunControl& control, QObject* parent = nullptr);
    // Files come through submit() until endSubmissions().
    ConversionEngine(int workers, RunControl& control, QObject* parent = nullptr);
    // Stops a run still going and waits for its workers.
    ~ConversionEngine() override;

    // A folder all outputs go to, checked before every file: once it cannot be entered, the run
    // stops (outputFolderLost) and the files not started stay so. Empty: none. May change
    // during the run, from any thread.
    void setOutputFolder(const QString& folder);
    // The check made before each file starts, by the workers and by a front end that prepares
    // each file as it starts (before it makes the file's folders): false when the folder cannot
    // be entered; the first time, outputFolderLost is emitted on the calling thread and no
    // further file starts.
    bool checkOutputFolder();
    bool folderLost() const { return folderLost_.load(); }

    int workers() const { return workers_; }
    void start();
    // A file for the next free worker, a group of one. Safe from any thread.
    void submit(int id, FileConversionRequest request);
    // No more files: the workers end once those handed over are done. Also wakes workers waiting
    // for a file after a stop.
    void endSubmissions();
    // True once every worker has ended (and then joined); false after `timeout` otherwise.
    bool wait(std::chrono::milliseconds timeout);

    // The encoded MP3 bytes one of `workers` keeps in memory before writing: together they hold
    // no more than one file's buffer (kMp3WriteThreshold), in whole growth steps of the buffer,
    // each at least one step.
    static std::size_t mp3WriteShare(int workers);

Q_SIGNALS:
    void fileStarted(int worker, int id);
    // The file's source is open: the length of its audio in seconds, -1 when unknown. Emitted
    // only while something listens, as the length may take a scan of the source.
    void fileOpened(int worker, int id, double seconds);
    // The file's percent, each time it changes.
    void fileProgress(int worker, int id, int percent);
    void fileFinished(int worker, int id, const FileConversionResult& result);
    void outputFolderLost(const QString& folder);
    // Every worker has ended: all files done, or the run stopped.
    void finished();

private:
    void work(int worker);
    bool shouldHalt() const;

    struct File {
        int id;
        FileConversionRequest request;
    };
    using Group = std::vector<File>;
    // The next group, waiting for one while more may come; none once the run is over.
    bool takeGroup(Group& group);
    void convertFile(FileConverter& converter, int worker, const File& file);

    const int workers_;
    RunControl& control_;
    QString outputFolder_; // under mutex_

    std::vector<std::thread> threads_;
    std::atomic<bool> folderLost_{false};
    std::mutex mutex_;
    std::deque<Group> queue_;
    bool submissionsEnded_ = false;
    std::condition_variable queueChanged_;
    std::condition_variable workersEnded_;
    int endedWorkers_ = 0;
};
