#pragma once

// The one running window that writes the program's settings. The first window to start holds a
// lock file beside the settings file for as long as it runs; a window started beside it (no
// session bus to hand its files over, or the first window did not answer) finds the lock taken
// and makes its process read-only (SettingsStore::setReadOnly), so two windows never write over
// each other's values at exit. A lock left by a window that crashed is taken over.

#include <QLockFile>
#include <QString>

#include <memory>

namespace platform {

class SettingsWriter {
public:
    // keyPath: the settings key whose file the lock sits beside.
    explicit SettingsWriter(const QString& keyPath);
    ~SettingsWriter();
    SettingsWriter(const SettingsWriter&) = delete;
    SettingsWriter& operator=(const SettingsWriter&) = delete;

    // True when this process writes the settings: it holds the lock, or no lock can be made
    // there at all (then nothing can be written anyway, as before).
    bool isWriter() const { return writer_; }

private:
    std::unique_ptr<QLockFile> lock_;
    bool writer_ = true;
};

} // namespace platform
