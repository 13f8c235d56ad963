/*
 * Reads a book's chapters from an MP4-family container into a list sorted by start, each chapter
 * keeping its own time base. One reading function opens the container and hands it to the other,
 * which copies the usable chapters, sorts them and then fills in missing ends. That order matters,
 * because a missing end is taken from the start of the next chapter.
 */
#include "core/audio/chapter_reader.h"

#include "core/audio/container_open.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>

namespace {

// A value of 1323000 in a 1/44100 time base is 30 seconds: 30000 at rate 1000, 1440000 at rate
// 48000.
std::int64_t rescale(std::int64_t value, const Chapter& chapter, int rate) {
    return av_rescale_q(value, AVRational{chapter.timeBaseNum, chapter.timeBaseDen},
                        AVRational{1, rate});
}

} // namespace

std::int64_t Chapter::startMs() const {
    return rescale(start, *this, 1000);
}

std::int64_t Chapter::endMs() const {
    return rescale(end, *this, 1000);
}

std::int64_t Chapter::startSample(int rate) const {
    return rescale(start, *this, rate);
}

std::vector<Chapter> ReadChapters(const QString& path) {
    // Raw ADTS streams hold no chapters; everything else is read as the MP4 family.
    if (path.endsWith(QLatin1String(".aac"), Qt::CaseInsensitive))
        return {};
    const audio::ff::FormatPtr format = audio::openContainer(path, av_find_input_format("mov"));
    if (!format)
        return {};
    return ReadChapters(path, *format);
}

std::vector<Chapter> ReadChapters(const QString& path, const AVFormatContext& format) {
    std::vector<Chapter> chapters;
    if (path.endsWith(QLatin1String(".aac"), Qt::CaseInsensitive))
        return chapters;
    for (unsigned i = 0; i < format.nb_chapters; ++i) {
        const AVChapter* found = format.chapters[i];
        // Converting times needs a positive time base. The check on the start also drops
        // AV_NOPTS_VALUE, which is negative.
        if (found->time_base.num <= 0 || found->time_base.den <= 0 || found->start < 0)
            continue;
        Chapter chapter;
        const AVDictionaryEntry* title = av_dict_get(found->metadata, "title", nullptr, 0);
        chapter.title = title ? QString::fromUtf8(title->value) : QString();
        chapter.start = found->start;
        // A "chpl" list states no ends: they are filled in below.
        chapter.end = found->end == AV_NOPTS_VALUE ? -1 : found->end;
        chapter.timeBaseNum = found->time_base.num;
        chapter.timeBaseDen = found->time_base.den;
        chapters.push_back(chapter);
    }
    // Starts are compared in milliseconds because time bases may differ between chapters; equal
    // ones keep the container's order.
    std::stable_sort(chapters.begin(), chapters.end(),
                     [](const Chapter& a, const Chapter& b) { return a.startMs() < b.startMs(); });
    // A chapter without an end runs to the next one, the last to the end of the book.
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        Chapter& chapter = chapters[i];
        if (chapter.end > chapter.start)
            continue;
        const AVRational base{chapter.timeBaseNum, chapter.timeBaseDen};
        if (i + 1 < chapters.size()) {
            const Chapter& next = chapters[i + 1];
            chapter.end =
                av_rescale_q(next.start, AVRational{next.timeBaseNum, next.timeBaseDen}, base);
        } else if (format.duration > 0) {
            chapter.end = av_rescale_q(format.duration, AV_TIME_BASE_Q, base);
        }
        // When the duration is unknown, the last chapter may still have -1 here; it then becomes
        // empty at its start, so no end filled in lies before its start.
        chapter.end = std::max(chapter.end, chapter.start);
    }
    return chapters;
}
