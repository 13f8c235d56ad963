#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

// The 128-byte ID3v1 block at the end of a file, as the raw AAC analysis and the MP3 tag reader
// both read it. Texts are in the legacy code page, cut at the first trailing blank or zero.
struct Id3v1Block {
    static constexpr int kSize = 128;

    QString title;
    QString artist;
    QString album;
    QString year;
    QString comment;        // 28 characters when a track number follows, else 30
    std::uint8_t genre = 0; // the byte as stored; each reader maps unknown numbers its own way
    std::uint8_t track = 0; // ID3v1.1: a zero byte then the track number; 0 for ID3v1.0
    bool hasTrack() const { return track != 0; }
};

// The block when `bytes` is 128 bytes opening with "TAG"; nothing otherwise.
std::optional<Id3v1Block> parseId3v1Block(QByteArrayView bytes);
