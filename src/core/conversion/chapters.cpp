/*
 * Turns chapters into ID3v2 chapter frames, carrying over titles and start and end times, and
 * appends them to an MP3's tag.
 */
#include "core/conversion/chapters.h"

#include "core/tags/id3v2_append.h"
#include "core/tags/id3v2_chapters.h"

#include <algorithm>
#include <limits>

namespace {

// The frames hold 32-bit times: -5 becomes 0 and 5000000000 becomes 4294967295 instead of wrapping
// round.
std::uint32_t clampedMs(std::int64_t ms) {
    return std::uint32_t(
        std::clamp<std::int64_t>(ms, 0, std::numeric_limits<std::uint32_t>::max()));
}

} // namespace

bool AddChapterTags(const std::vector<Chapter>& chapters, const QString& mp3, bool unicode,
                    QString* error) {
    std::vector<ChapterMark> marks;
    for (const Chapter& chapter : chapters)
        marks.push_back({chapter.title, clampedMs(chapter.startMs()), clampedMs(chapter.endMs())});
    return AppendId3v2Frames(mp3, ChapterFrames(marks, unicode), error);
}
