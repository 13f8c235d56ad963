#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

namespace audio {
class SourceFile;
}

// Analysis of a raw AAC file: a leading ID3v2 tag, the ADIF or ADTS stream header (sample rate,
// bit rate, channels, MPEG version, profile, duration), the ID3v1 tag and an APE tag at the
// end. Never writes to the file; setters change only the values in memory.
//
// Naming: a property's getter carries the property's own name (`Title()`, `Bitrate()`,
// `DurationInSeconds()`, `Filename()`, `Valid()`), its setter is `set` plus that name with a
// capital first letter. Nothing throws; `error()` stays empty.
class RawAacAnalysis {
public:
    // The record the APE step fills.
    struct TTagInfo {
        QByteArray footer;  // the 32-byte APE footer as read
        int id3v1Shift = 0; // 0 or 128
        qint64 fileSize = 0;
        std::array<QString, 15> values; // in the order of the APE key table
    };

    RawAacAnalysis();
    RawAacAnalysis(const RawAacAnalysis&) = delete;
    RawAacAnalysis& operator=(const RawAacAnalysis&) = delete;

    // Writing the file name runs the analysis.
    QString Filename() const { return fileName_; }
    void setFilename(const QString& fileName);
    // Analyses a file opened already (nullptr: one that could not be), at a place of its own.
    void read(std::shared_ptr<const audio::SourceFile> file);

    bool Valid() const { return valid_; }
    QString AACVersion() const { return aacVersion_; }
    QString ChannelMode() const { return channelMode_; }
    int Bitrate() const { return bitrate_; } // kbit/s
    int Frequency() const { return frequency_; }
    double DurationInSeconds() const { return durationInSeconds_; }
    // Whole seconds as hh:mm:ss.
    QString Duration() const;
    int frames() const { return frames_; }
    int id3v1() const { return id3v1_; }
    int id3v2() const { return id3v2_; }
    qint64 FileLength() const { return fileLength_; }
    bool ValidTag() const { return validTag_; }
    int Version() const { return version_; }
    int Size() const { return size_; }
    int ImagesCount() const { return 0; }
    QString error() const { return {}; }
    const TTagInfo& TagInfo() const { return tagInfo_; }

    QString Title() const { return title_; }
    QString Artist() const { return artist_; }
    QString Album() const { return album_; }
    QString AlbumArtist() const { return albumArtist_; }
    QString Year() const { return year_; }
    QString Genre() const { return genre_; }
    QString Comment() const { return comment_; }
    QString Copyright() const { return copyright_; }
    QString Composer() const { return composer_; }
    QString OrigArtist() const { return origArtist_; }
    QString URL() const { return url_; }
    QString EncodedBy() const { return encodedBy_; }
    QString Lyrics() const { return lyrics_; }
    QString BPM() const { return bpm_; }
    std::uint8_t Track() const { return track_; }
    std::uint8_t GenreID() const { return genreID_; }

    // Text setters keep the value without leading and trailing blanks and control characters.
    void setTitle(const QString& v);
    void setArtist(const QString& v);
    void setAlbum(const QString& v);
    void setAlbumArtist(const QString& v);
    void setYear(const QString& v);
    void setGenre(const QString& v);
    void setComment(const QString& v);
    void setCopyright(const QString& v);
    void setComposer(const QString& v);
    void setOrigArtist(const QString& v);
    void setURL(const QString& v);
    void setEncodedBy(const QString& v);
    void setLyrics(const QString& v);
    void setBPM(const QString& v);
    void setTrack(std::uint8_t track);
    // Above 147 becomes 12.
    void setGenreID(int id);

    void ClearTag();
    // Runs the analysis on any device holding the file's bytes (used by the fuzz targets).
    void analyse(QIODevice& device);

private:
    void reset();
    void setText(QString& field, const QString& value);
    void readId3v1(QIODevice& device);
    bool analyseStream(QIODevice& device);
    void readApe(QIODevice& device);

    QString fileName_;
    bool valid_ = false;
    QString aacVersion_;
    QString channelMode_;
    int bitrate_ = 0;
    int frequency_ = 0;
    double durationInSeconds_ = 0;
    int frames_ = 0;
    int id3v1_ = 0;
    int id3v2_ = 0;
    qint64 fileLength_ = 0;
    bool validTag_ = false;
    int version_ = 0;
    int size_ = 0;
    TTagInfo tagInfo_;

    // Stream state while the analysis runs.
    int headerKind_ = 0; // 0 none, 1 ADIF, 2 ADTS
    int mpegVersion_ = 0;
    int profile_ = 0;
    int channels_ = 0;
    int bitrateKind_ = 0; // 0 none, 1 constant, 2 variable
    double bitsPerSecond_ = 0;

    QString title_, artist_, album_, albumArtist_, year_, genre_, comment_, copyright_, composer_,
        origArtist_, url_, encodedBy_, lyrics_, bpm_;
    std::uint8_t track_ = 0;
    std::uint8_t genreID_ = 12;
};
