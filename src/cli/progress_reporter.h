#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

// Progress of a batch on standard error: a redrawn block of bars on a terminal (the whole run,
// then one line per running job), plain lines otherwise, or nothing. Messages always get
// through. Every call may come from any thread.
class ProgressReporter {
public:
    enum class Style { Bar, Lines, Quiet };

    // Bar when stderr is a terminal, Lines otherwise; Quiet when asked for.
    static Style styleFor(bool quiet);

    ProgressReporter(Style style, int totalFiles, int slots, const QString& formatName);
    ~ProgressReporter();
    ProgressReporter(const ProgressReporter&) = delete;
    ProgressReporter& operator=(const ProgressReporter&) = delete;

    // seconds: the length of the file's audio, for the speed; 0 when unknown.
    void fileStarted(int slot, const QString& source, double seconds = 0);
    // The length of the slot's file once it is known (its source opened).
    void setFileSeconds(int slot, double seconds);
    // Cheap: called once per block of audio.
    void setFilePercent(int slot, int percent);
    void fileEnded(int slot);
    // One of the files counted in totalFiles needs no conversion after all (skipped, or failed
    // before it opened): the total shrinks by one.
    void fileSettled();

    // A line that stays (an error, a result); printed even when quiet.
    void message(const QString& text);
    // A line that stays, not printed when quiet.
    void note(const QString& text);

    // Redraws the bars (the main thread calls this a few times a second).
    void redraw();
    // Removes the bars for good; later messages are plain lines.
    void finish();

private:
    struct Slot {
        QString status; // empty when the slot is not running a file
        double seconds = 0;
        std::atomic<int> percent{0};
    };

    QString barLine(int width) const;
    // "12.3× real time, 00:42 left", as far as it is known yet.
    QString speedText(std::int64_t done, std::int64_t total) const;
    void eraseLocked();
    void drawLocked();
    void writeLocked(const QByteArray& bytes);

    const Style style_;
    int totalFiles_; // under mutex_
    const QString formatName_;
    std::unique_ptr<Slot[]> slots_;
    const int slotCount_;
    std::mutex mutex_;
    int filesEnded_ = 0;
    double secondsEnded_ = 0; // audio converted by the files that ended
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    int drawnLines_ = 0;
    bool finished_ = false;
};
