#pragma once

// Small text files the program reads from its data folder (language files, tutorial lists).

#include <QByteArray>
#include <QString>

#include <optional>

// The bytes of a regular file; nothing when it is missing, not a regular file (a FIFO would
// never end) or cannot be read.
std::optional<QByteArray> ReadRegularFile(const QString& path);

// Text from a file's bytes: UTF-8 (a leading byte-order mark is dropped) when the bytes are
// valid UTF-8, otherwise the program's legacy single-byte code page.
QString DecodeTextFile(const QByteArray& bytes);
