#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Replaces a file without ever leaving the user with neither the old nor the new content: the
// new content goes into a uniquely named file in the target's own folder (so the final step is
// one atomic rename on the same file system), is flushed to disk, gets the target's mode bits,
// and only then is renamed over the target. Until commit() succeeds the target is untouched;
// an uncommitted replacement removes its file when destroyed. The folder is held open from the
// start, so a folder renamed meanwhile takes both files with it and nothing is left behind.
class SafeReplacement {
public:
    // target may be a symbolic link: the file it points to is replaced, the link is kept.
    explicit SafeReplacement(const QString& target);
    ~SafeReplacement();
    SafeReplacement(const SafeReplacement&) = delete;
    SafeReplacement& operator=(const SafeReplacement&) = delete;

    // Creates the new file beside the target, open for writing.
    bool open();
    QFile& file() { return file_; }
    // Path of the file being written (beside the target).
    QString tempPath() const { return file_.fileName(); }
    // Closes, syncs and renames over the target; false leaves the target as it was.
    bool commit();
    // Why the last step failed (the system's text).
    QString errorString() const { return error_; }

private:
    QString target_;
    QByteArray targetName_; // file name inside the folder
    QByteArray tempName_;
    int folder_ = -1;
    QFile file_;
    QString error_;
    bool committed_ = false;
};
