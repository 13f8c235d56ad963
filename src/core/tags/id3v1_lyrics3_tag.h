#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <cstdint>

// The 128-byte ID3v1 tag at the end of a file (with the ID3v1.1 track byte) and the Lyrics3
// version 2 block just before it. Text fields go through the legacy single-byte code page.
//
// Naming: a property's getter carries the property's own name (`Title()`, `Year()`,
// `GenreID()`, `Filename()`, `Valid()`, `Error()`), its setter is `set` plus that name with a
// capital first letter (`setTitle()`, `setTrack()`). Setters change memory only; the file
// changes only through SaveTag. Failures go to Valid()/Error().

// The tag's fields, in the order of the published record.
struct TTag {
    std::uint8_t track = 0; // 0 for none
    QString marker; // "TAG" when a tag was read or after a failed read; empty after ClearTag
    QString Title;
    QString Artist;
    QString Album;
    QString Year;    // at most 4 characters
    QString Comment; // at most 30 characters
    std::uint8_t GenreID = 12;
    std::uint8_t VersionLow = 0; // 1 when the tag read carried a track number
};

class Id3v1Lyrics3Tag {
public:
    Id3v1Lyrics3Tag();
    Id3v1Lyrics3Tag(const Id3v1Lyrics3Tag&) = delete;
    Id3v1Lyrics3Tag& operator=(const Id3v1Lyrics3Tag&) = delete;

    // Writing the file name reads its tag.
    QString Filename() const { return fileName_; }
    void setFilename(const QString& fileName);

    const TTag& mp3Tag() const { return tag_; }
    void setMp3Tag(const TTag& tag);

    std::uint8_t track() const { return tag_.track; }
    void setTrack(std::uint8_t track);
    QString Title() const { return tag_.Title; }
    void setTitle(const QString& v);
    QString Artist() const { return tag_.Artist; }
    void setArtist(const QString& v);
    QString Album() const { return tag_.Album; }
    void setAlbum(const QString& v);
    // Keeps the first 4 characters.
    QString Year() const { return tag_.Year; }
    void setYear(const QString& v);
    // Keeps the first 30 characters; with a track number, characters 29 and 30 (where the
    // comment reaches them) become a zero and the track number.
    QString Comment() const { return tag_.Comment; }
    void setComment(const QString& v);
    // Above 147 other than 255 becomes 12.
    std::uint8_t GenreID() const { return tag_.GenreID; }
    void setGenreID(int id);
    std::uint8_t VersionLow() const { return tag_.VersionLow; }
    // Always empty: the genre lives in GenreID.
    QString Genre() const { return {}; }

    bool UseLyrics3() const { return useLyrics3_; }
    void setUseLyrics3(bool on) { useLyrics3_ = on; }
    QString Lyrics() const { return lyrics_; }
    void setLyrics(const QString& v);
    bool EditAutoSave() const { return editAutoSave_; }
    void setEditAutoSave(bool on) { editAutoSave_ = on; }

    bool Valid() const { return valid_; }
    QString Error() const { return error_; }

    void ReadTag();
    // Reads from any device holding the file's bytes (used by ReadTag and the fuzz targets).
    void ReadTagFrom(QIODevice& device);
    // False, with Error() set, when the tags did not go in.
    bool SaveTag();
    void ClearTag();

private:
    void readLyrics3(QIODevice& device, qint64 size);
    QByteArray buildLyrics3() const;
    QByteArray buildId3v1() const;

    QString fileName_;
    TTag tag_;
    QString lyrics_;
    bool useLyrics3_ = true;
    bool editAutoSave_ = false;
    bool valid_ = false;
    QString error_;
};
