#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <array>
#include <cstdint>

// An APE tag that ends at a given offset (just before an ID3v1 block): its 32-byte footer and the
// texts of the fifteen keys the program knows.
struct ApeTag {
    // The keys, in the order of `values`: Title, Artist, Album, Track, Year, Genre, Comment,
    // Copyright, Composer, OrigArtist, URL, EncodedBy, Lyrics, BPM, ENSEMBLE.
    static constexpr std::size_t kKeyCount = 15;

    QByteArray footer; // as read, also when it is no APE footer
    bool footerRead = false;
    bool isApe = false;     // the footer opens with "APETAGEX"
    bool itemsRead = false; // every item could be read
    int version = 0;
    int size = 0;
    std::array<QString, kKeyCount> values;
};

// Reads the footer that ends at `tagEnd` and, when it is an APE footer, walks the tag's items
// from `tagEnd` minus the size it states. Version 2 (above 1000) texts are UTF-8, version 1 texts
// the legacy code page. Keys are matched without case; a later item of one key wins.
ApeTag readApeTag(QIODevice& device, qint64 tagEnd);
