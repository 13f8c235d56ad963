#pragma once

// A book's chapters as the container holds them, read through FFmpeg.

#include <QString>

#include <cstdint>
#include <vector>

// One chapter of a book, its times in the container's own time base.
struct Chapter {
    QString title;
    std::int64_t start = 0;
    std::int64_t end = 0;
    int timeBaseNum = 1;
    int timeBaseDen = 1000;

    std::int64_t startMs() const;
    std::int64_t endMs() const;
    // The chapter's start as a sample position at `rate` samples per second, rounded.
    std::int64_t startSample(int rate) const;
};

// The chapters of an MP4-family file as FFmpeg reads the container (a QuickTime chapter track
// or a Nero "chpl" list), ordered by start; empty when it has none or cannot be read.
std::vector<Chapter> ReadChapters(const QString& path);

struct AVFormatContext;

// The same from a container that a reader of `path` opened already as MP4 ("mov"), as FFmpeg
// has it straight after opening: ReadChapters without opening the file again.
std::vector<Chapter> ReadChapters(const QString& path, const AVFormatContext& format);
