#pragma once

#include "core/conversion/mp3_buffer.h"

#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>

// What a writer needs of the run that calls it. The engine's workers fill it in from their
// RunControl and the progress callback of the file (FileConverter); the writer tests with
// their own (tests/core/conversion/test_run.h).
class RunContext {
public:
    virtual ~RunContext() = default;

    // Asked before each block of audio: true once the run was asked to stop (the Convert
    // command, a closing window, Ctrl+C), and from then on. A paused run holds the caller here
    // until it is resumed or stopped.
    virtual bool stopRequested() = 0;
    // For helper threads of one file (the pieces of a segmented MP3): returns at once unless the
    // run is paused, then blocks until it is resumed or stopped. Safe from any thread.
    virtual void waitWhilePaused() = 0;
    // The current file's progress in percent, 0 to 100.
    virtual void setProgress(int percent) = 0;
    // Called after each block of audio written; a run that wants to look in between may.
    virtual void blockWritten() {}
    // A failure worth telling the user (a file that cannot be written, say), with its reason.
    virtual void reportError(const QString& message) = 0;
    // Something the user should know of a file that was converted anyway (a damaged stretch
    // filled with silence, say). The run shows it beside the file's name; by default it is not
    // shown.
    virtual void reportWarning(const QString& message) { (void)message; }
    // The encoded MP3 bytes a writer may keep in memory before it appends them to its file. A run
    // with several workers gives each a share, so together they hold no more than one file would.
    virtual std::size_t mp3WriteThreshold() const { return kMp3WriteThreshold; }
    // True when the output must take a name nothing holds (both an earlier file and the new one
    // are kept): the name is claimed at the final step without replacing anything, and the next
    // number is taken when another run got there first. The run hears of the name it got.
    virtual bool claimsNewName() const { return false; }
    virtual void outputNamed(const QString& path) { (void)path; }

    // Moves the file's progress to `done` of `total` (nothing while the total is unknown).
    void setFileProgress(std::int64_t done, std::int64_t total) {
        if (total <= 0)
            return;
        setProgress(int(std::clamp<std::int64_t>(done * 100 / total, 0, 100)));
    }
};
