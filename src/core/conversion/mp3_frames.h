#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

// A layer III frame as the bit reservoir sees it. Each frame's main data (scale factors and
// Huffman codes) need not sit in the frame itself: it starts `mainDataBegin` bytes before the
// end of the frame's side information, counting only the payload bytes of earlier frames (the
// bytes after their side information), and runs for `mainDataBytes` bytes from there.
struct Mp3FrameLayout {
    std::size_t offset = 0;  // of the header, in the stream
    std::size_t size = 0;    // the whole frame
    std::size_t sideEnd = 0; // header, CRC and side information, from the frame's start
    int mainDataBegin = 0;
    std::size_t mainDataBytes = 0;
    bool mpeg1 = true; // MPEG-1: nine bits of main_data_begin; MPEG-2 and 2.5: eight
    bool crc = false;

    std::size_t payload() const { return size - sideEnd; }
    // The furthest back a frame's main data may start.
    int maxMainDataBegin() const { return mpeg1 ? 511 : 255; }
};

// The layer III frames from the start of `data` up to the first bytes that are no frame, or
// to a frame that would run past the end.
std::vector<Mp3FrameLayout> ReadMp3Frames(const std::uint8_t* data, std::size_t size);

// Writes a new main_data_begin into the side information of the frame at `frame`.
void SetMainDataBegin(std::uint8_t* frame, const Mp3FrameLayout& layout, int mainDataBegin);

// The sample rate of an MP3 file's first frame, after a leading ID3v2 tag; 0 when none is
// found. LAME may choose a lower rate than it was asked for at low bitrates.
int Mp3FileSampleRate(const QString& path);
