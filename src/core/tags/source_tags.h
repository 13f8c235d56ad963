#pragma once

// A source's tags as one value: read once from the file, then handed to whoever needs them (the
// list's entry, the MP3 tag writer). It holds the fields the list shows, every item the source's
// tag holds under its own key, and the pictures as bytes with their MIME type, so nothing has to
// go back to the file, nor through a temporary file, to copy them.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace audio {
class SourceFile;
}
class RawAacAnalysis;
class TMp4Tag;

// Which reader found the tags.
enum class TagOrigin {
    None,   // neither reader could read the file: the value is empty
    Mp4,    // the MP4 metadata (an .m4a, .m4b, .mp4, .3gp file, or one named .aac)
    RawAac, // the AAC analysis: an ADTS or ADIF stream with ID3v1 and APE tags
};

// One item of the source's tag under its own key.
struct SourceTagItem {
    // MP4: the atom's name as TagLib gives it ("\u00a9wrt", "cpil", "soar"), a freeform item as
    // "----:mean:name". A raw AAC: the APE key ("Composer").
    QString key;
    // Its values: texts as stored, numbers in decimal, a number pair as "i/n" (or "i"), a flag as
    // "1" or "0".
    QStringList texts;
    // Values stored as bytes rather than text (a freeform item of a binary type).
    QList<QByteArray> data;
};

// One picture, in the source's order.
struct SourcePicture {
    QByteArray data;
    QString mime; // as the source declares it, else as its bytes tell ("image/jpeg", ...)
};

struct SourceTags {
    TagOrigin origin = TagOrigin::None;

    // The fields of the list's entry.
    QString trackText; // "3/12", or "3"
    int track = 0;     // the number before a '/', 0 when there is none
    QString title, artist, album, year, genre, comment;
    // The genre's number in the genre table where the source keeps the genre as a number (a raw
    // AAC's); -1 where the genre is only text.
    int genreId = -1;
    // MP4 only.
    QString albumArtist;
    QString disc; // "1/2", or "1"
    QString lyrics;
    int bpm = 0;

    // Every item of the source's tag besides the pictures, ordered by key.
    std::vector<SourceTagItem> items;
    std::vector<SourcePicture> pictures;

    bool valid() const { return origin != TagOrigin::None; }
    // The item under `key`, or nullptr.
    const SourceTagItem* item(const QString& key) const;
};

// What a reading takes of the file: the list needs its fields only, a conversion everything.
enum class TagReading { FieldsOnly, Everything };

// Reads the tags of `path` as the list does when a file is added: ".aac" files through the AAC
// analysis, everything else through the MP4 metadata, and each through the other when its own
// finds nothing (the extension lied). Both components hold the file afterwards as far as they
// read it (the list takes the length from the one that read the tags). A file neither can read
// gives an empty value (origin None); a fault while reading keeps what was read before it.
// Given `file` (the file opened already, for a conversion), both read through it rather than
// opening `path` again.
SourceTags ReadSourceTags(const QString& path, TMp4Tag& mp4, RawAacAnalysis& aac,
                          TagReading reading = TagReading::Everything,
                          const std::shared_ptr<const audio::SourceFile>& file = nullptr);
