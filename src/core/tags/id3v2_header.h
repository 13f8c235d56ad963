#pragma once

#include <QByteArrayView>
#include <QIODevice>

#include <cstdint>
#include <optional>

// The 10-byte header that opens an ID3v2 tag. Every reader of outside bytes (the tag reader and
// writer, the raw AAC analysis, the ADTS frame counter) finds the tag's end through this one
// parser, so they all agree on where the audio starts.
struct Id3v2Header {
    static constexpr int kSize = 10;

    std::uint8_t versionHigh = 0;
    std::uint8_t versionLow = 0;
    std::uint8_t flags = 0;
    std::uint32_t bodySize = 0; // the 28-bit size: frames and padding, no header, no footer

    // ID3v2.4 may repeat the header as a footer behind the body.
    bool hasFooter() const { return versionHigh >= 4 && (flags & 0x10) != 0; }
    // Header, body and footer: where the audio starts when the tag opens the file.
    qint64 totalSize() const { return kSize + qint64(bodySize) + (hasFooter() ? kSize : 0); }
};

// The header at the start of `bytes`: "ID3", version bytes other than 0xFF and four size bytes
// below 0x80. Nothing for anything else, shorter input included.
std::optional<Id3v2Header> parseId3v2Header(QByteArrayView bytes);

// The header at `offset` of a device; nothing when it cannot be read or is none.
std::optional<Id3v2Header> readId3v2Header(QIODevice& device, qint64 offset = 0);
