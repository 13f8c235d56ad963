#pragma once

#include <QByteArray>
#include <QString>

class QFileDevice;

// Helpers for the files the writers make (how an output reaches its destination: pending_output.h).

// The message for a file that cannot be written: its name and the system's reason.
QString writeFailureText(const QString& path, const QString& reason);

// Writes all of `size` bytes. A full disk (or the file size limit) takes the first part of a write
// and gives no reason for the rest; the rest is tried once more, which fails with the system's
// reason in file.errorString().
bool writeAll(QFileDevice& file, const char* data, qint64 size);
bool writeAll(QFileDevice& file, const QByteArray& data);
// Flushes the file's buffer; when that fails, once more for the system's reason.
bool flushAll(QFileDevice& file);
