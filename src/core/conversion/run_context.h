#pragma once

#include "conversion/mp3_buffer.h"

#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>

// What a writer needs of the run that calls it. The GUI fills it from its main window and
// progress display; quenby-cli from its jobs, terminal progress and signal handling.
class RunContext {
public:
    virtual ~RunContext() = default;

    // True once the run was stopped (the Convert command, a closing window, Ctrl+C).
    virtual bool idle() const = 0;
    // A writer that found a stop request marks the run stopped.
    virtual void setIdle() = 0;
    // Index of the entry being converted, for the progress position.
    virtual int fileIndex() const = 0;
    // 0 to go on, 2 when the user asked to stop; blocks while the run is paused.
    virtual int checkStopRequest() = 0;
    // Progress of the whole run: fileIndex() * 100 + the file's percent.
    virtual void setPosition(std::uint64_t position) = 0;
    // Called after each block of audio written; a run that wants to look in between may.
    virtual void blockWritten() {}
    // For helper threads of one file (the pieces of a segmented MP3): returns at once unless the
    // run is paused, then blocks until it is resumed or stopped. Safe from any thread.
    virtual void holdWhilePaused() {}
    // A failure worth telling the user (a file that cannot be written, say), with its reason.
    virtual void reportError(const QString& message) = 0;
    // Something the user should know of a file that was converted anyway (a damaged stretch
    // filled with silence, say). The run shows it beside the file's name; by default it is not
    // shown.
    virtual void reportWarning(const QString& message) { (void)message; }
    // The encoded MP3 bytes a writer may keep in memory before it appends them to its file. A run
    // with several workers gives each a share, so together they hold no more than one file would.
    virtual std::size_t mp3WriteThreshold() const { return kMp3WriteThreshold; }

    // The check a writer makes before each block: true when the user asked to stop, in which
    // case the run is marked stopped.
    bool stopRequestedNow() {
        if (checkStopRequest() != 2)
            return false;
        setIdle();
        return true;
    }
    // Moves the run's position to `done` of `total` of the current file (nothing while the
    // total is unknown).
    void setFileProgress(std::int64_t done, std::int64_t total) {
        if (total <= 0)
            return;
        const std::int64_t percent = std::clamp<std::int64_t>(done * 100 / total, 0, 100);
        setPosition(std::uint64_t(fileIndex()) * 100 + std::uint64_t(percent));
    }
};
