#pragma once

#include "core/tags/source_tags.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace audio {
class SourceFile;
}

// Tags, cover pictures and stream facts of one MP4-family file (.m4a, .m4b, .mp4, .3gp),
// read through TagLib. Holds one current file: writing FileName reads it; after a failed read
// no file is held, so no picture of an earlier file can be reported.
//
// Every operation first clears Error(). Failures set Error() and give an empty text, -1 or
// false; nothing throws. Setters change the tag held in memory only; nothing is saved.
class TMp4Tag {
public:
    TMp4Tag();
    ~TMp4Tag();
    TMp4Tag(const TMp4Tag&) = delete;
    TMp4Tag& operator=(const TMp4Tag&) = delete;

    // The current file ("" when none is held).
    QString FileName();
    // Reads the file; Valid() tells whether that worked ("Error reading metadata" if not).
    void setFileName(const QString& path);
    // Reads a file opened already (nullptr: one that could not be), at a place of its own.
    void setFile(std::shared_ptr<const audio::SourceFile> file);

    bool Valid() const { return valid_; }
    QString Error() const { return error_; }

    // Texts: an empty text when the item is missing or no file is held.
    QString Track(); // "3/12", or "3" without a total
    QString Title();
    QString Artist();
    QString Album();
    QString AlbumArtist();
    QString Year();
    QString Comment();
    QString Lyrics();
    QString Composer();
    QString OrigArtist();
    QString Copyright();
    QString URL();
    QString EncodedBy();
    QString Genre();
    QString Disk();  // "1/2", or "1" without a total
    QString Codec(); // "AAC", "ALAC" or "Unknown"
    QString Encoder();
    QString ChannelMode(); // "Mono", "Stereo" or "<n> channels"

    // Numbers: negative on failure, with the matching error text.
    int FileLength();
    int Frequency();
    int Bitrate();
    int BPM();
    int ImagesCount();
    double DurationInSeconds();

    // Pictures, numbered from 0 in the file's order.
    QString GetMIME(int index);
    // Writes the picture's exact bytes to path; 0 on success, -1 on failure.
    int SaveImageToFile(int index, const QString& path);

    // Every item of the tag but the pictures, ordered by key; none when no file is held.
    std::vector<SourceTagItem> Items();
    // Every picture with its MIME type as GetMIME gives it, in the file's order.
    std::vector<SourcePicture> Pictures();

    // Writes to the tag in memory; false with "Writing error ..." when no file is held.
    bool setTrack(const QString& v);
    bool setTitle(const QString& v);
    bool setArtist(const QString& v);
    bool setAlbum(const QString& v);
    bool setAlbumArtist(const QString& v);
    bool setYear(const QString& v);
    bool setComment(const QString& v);
    bool setLyrics(const QString& v);
    bool setComposer(const QString& v);
    bool setOrigArtist(const QString& v);
    bool setCopyright(const QString& v);
    bool setURL(const QString& v);
    bool setEncodedBy(const QString& v);
    bool setGenre(const QString& v);
    bool setDisk(const QString& v);
    bool setBPM(int v);

private:
    struct File;
    QString text(const char* key);
    bool setText(const char* key, const QString& value, const char* errorText);
    bool setPair(const char* key, const QString& value, const char* errorText);
    int number(int value, const char* errorText);
    void fail(const QString& text);

    std::unique_ptr<File> file_;
    bool valid_ = false;
    QString error_;
};

// The files read so far by every TMp4Tag of this process (each setFileName is one read). Tests
// compare it before and after one conversion to see how often it read its source's tags.
std::uint64_t Mp4TagReadCount();
