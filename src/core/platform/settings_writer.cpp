#include "core/platform/settings_writer.h"

#include "core/platform/settings_store.h"

#include <QDir>
#include <QFileInfo>

namespace platform {

SettingsWriter::SettingsWriter(const QString& keyPath) {
    const QString settingsFile = SettingsStore::fileForKey(keyPath);
    if (settingsFile.isEmpty() || !QDir().mkpath(QFileInfo(settingsFile).absolutePath()))
        return;
    lock_ = std::make_unique<QLockFile>(settingsFile + QLatin1String(".writer"));
    // Held for a whole session: only a lock whose process is gone is stale, never an old one.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0))
        return;
    // Taken by a running window; any other failure (a folder we cannot write) leaves this
    // window as it always was.
    writer_ = lock_->error() != QLockFile::LockFailedError;
    lock_.reset();
}

SettingsWriter::~SettingsWriter() = default;

} // namespace platform
