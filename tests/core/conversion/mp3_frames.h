#pragma once

// Reads MPEG audio layer III frame headers, independently of the encoder under test.

#include <QByteArray>

#include <cstdint>
#include <vector>

struct Mp3Frame {
    int version = 0; // 1 MPEG-1, 2 MPEG-2, 25 MPEG-2.5
    int bitrate = 0; // kbit/s
    int sampleRate = 0;
    int mode = 0; // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
    bool crc = false;
    bool privateBit = false;
    bool copyright = false;
    bool original = false;
    int emphasis = 0;
    int length = 0;  // bytes, header included
    int samples = 0; // per channel
};

struct Mp3FrameWalk {
    std::vector<Mp3Frame> frames;
    qsizetype end = 0; // offset after the last frame
};

// The layer III frame whose header starts at `offset`; false when there is none.
inline bool readMp3Frame(const QByteArray& bytes, qsizetype offset, Mp3Frame* frame) {
    if (offset + 4 > bytes.size())
        return false;
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.constData() + offset);
    const std::uint32_t h =
        std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
    if ((h >> 21) != 0x7FF || ((h >> 17) & 3) != 1)
        return false;
    static const int kVersions[] = {25, 0, 2, 1};
    static const int kRates[] = {44100, 48000, 32000};
    static const int kBitrates1[] = {0,   32,  40,  48,  56,  64,  80, 96,
                                     112, 128, 160, 192, 224, 256, 320};
    static const int kBitrates2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    const int version = kVersions[(h >> 19) & 3];
    const int bitrateIndex = (h >> 12) & 15;
    const int rateIndex = (h >> 10) & 3;
    if (version == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return false;
    frame->version = version;
    frame->bitrate = version == 1 ? kBitrates1[bitrateIndex] : kBitrates2[bitrateIndex];
    frame->sampleRate = kRates[rateIndex] / (version == 1 ? 1 : version == 2 ? 2 : 4);
    frame->crc = ((h >> 16) & 1) == 0;
    frame->privateBit = (h >> 8) & 1;
    frame->mode = (h >> 6) & 3;
    frame->copyright = (h >> 3) & 1;
    frame->original = (h >> 2) & 1;
    frame->emphasis = h & 3;
    frame->samples = version == 1 ? 1152 : 576;
    const int padding = (h >> 9) & 1;
    frame->length = frame->samples / 8 * frame->bitrate * 1000 / frame->sampleRate + padding;
    return true;
}

// Walks the frames that follow each other from `offset` on, as a player does.
inline Mp3FrameWalk walkMp3Frames(const QByteArray& bytes, qsizetype offset = 0) {
    Mp3FrameWalk walk;
    Mp3Frame frame;
    while (readMp3Frame(bytes, offset, &frame) && offset + frame.length <= bytes.size()) {
        walk.frames.push_back(frame);
        offset += frame.length;
    }
    walk.end = offset;
    return walk;
}

// Size of the ID3v2 tag at the start of the file, header included; 0 when there is none.
inline qsizetype id3v2Size(const QByteArray& bytes) {
    if (bytes.size() < 10 || !bytes.startsWith("ID3"))
        return 0;
    qsizetype size = 0;
    for (int i = 6; i < 10; ++i)
        size = size << 7 | (std::uint8_t(bytes[i]) & 0x7F);
    return size + 10;
}
