#pragma once

#include <QString>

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
