#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

// A chapter as an ID3v2 chapter frame holds it.
struct ChapterMark {
    QString title;
    std::uint32_t startMs = 0;
    std::uint32_t endMs = 0;
};

// A table of contents (CTOC "toc", top level, ordered) and one CHAP frame per chapter
// ("chp0", "chp1", ...) with its title as a TIT2 frame inside, as ID3v2.3 frames. Titles are
// UTF-16 with a byte-order mark when `unicode`, else in the single-byte code page. A table
// lists at most 255 entries, so longer books get a top table of sub-tables ("toc0", ...).
QByteArray ChapterFrames(const std::vector<ChapterMark>& chapters, bool unicode);
