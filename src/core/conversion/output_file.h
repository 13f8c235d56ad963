#pragma once

#include <QByteArray>
#include <QString>

class QFileDevice;

// Helpers for the files the writers make.

// Removes a file the writer left unfinished, so that no output looks complete after a failure.
// Only a regular file (or a link) is removed: a device or a folder given as the destination is
// never touched.
void removeOutputFile(const QString& path);

// Deletes an existing destination before a writer appends to it. A missing file is no error;
// a device or a folder is left alone. False, with the system's reason, when a file stays.
bool deleteOutputFile(const QString& path, QString* reason);

// The message for a file that cannot be written: its name and the system's reason.
QString writeFailureText(const QString& path, const QString& reason);

// Writes all of `size` bytes. A full disk (or the file size limit) takes the first part of a write
// and gives no reason for the rest; the rest is tried once more, which fails with the system's
// reason in file.errorString().
bool writeAll(QFileDevice& file, const char* data, qint64 size);
bool writeAll(QFileDevice& file, const QByteArray& data);
// Flushes the file's buffer; when that fails, once more for the system's reason.
bool flushAll(QFileDevice& file);
