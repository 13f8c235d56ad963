#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

// The ID3v2 tag of one file: sixteen text fields, a genre number, the header's version, flags
// and size, and the pictures. Reads ID3v2.2/2.3/2.4 tags (also from the "id3 " chunk of a .WAV
// file) and writes ID3v2.3 tags.
//
// Naming: a property's getter carries the property's own name (`title()`, `Genre()`,
// `AlbumArtist()`, `URL()`, `GenreID()`, `FileName()`, `Valid()`, `Error()`), its setter is
// `set` plus that name with a capital first letter (`setTitle()`, `setGenre()`, `setURL()`).
// Setters change memory only; the file changes only through SaveTag, RemoveTag and AddImage.
// Failures go to Valid()/Error(); nothing throws.

// Text encoding used when writing.
enum TCodeType : std::uint8_t {
    ctAnsi = 0,         // the legacy single-byte code page
    ctUTF16WithBOM = 1, // UTF-16 little-endian after the bytes FF FE
};

// The tag's fields, in the order of the published record; the getters of Tmp3Tag2 keep the
// published names.
struct TTag2 {
    QString track;             // TRCK, TRK
    QString title;             // TIT2, TT2
    QString artist;            // TPE1, TP1
    QString album;             // TALB, TAL
    QString albumArtist;       // TPE2, TP2
    QString year;              // TYER, TYE
    QString genre;             // TCON, TCO
    QString comment;           // COMM, COM
    QString text;              // USLT, ULT (lyrics)
    QString composer;          // TCOM, TCM
    QString origArtist;        // TOPE, TOA
    QString copyright;         // TCOP, TCR
    QString url;               // WXXX, WXX
    QString encodedBy;         // TENC, TEN
    QString disc;              // TPOS, TPO
    QString bpm;               // TBPM, TBP
    std::uint8_t genreId = 12; // genre number; 12 "Other" when none; 255 an empty genre
    std::uint8_t versionLow = 0;
    std::uint8_t versionHigh = 0;
    std::uint8_t flags = 0;   // header flags, kept, not acted on
    std::int64_t tagSize = 0; // tag body size without the 10-byte header
    int imagesCount = 0;
};

// One picture (APIC / PIC frame).
struct Id3v2Picture {
    QString MIME;
    QString description;
    std::uint8_t pictureType = 3;
    QByteArray data; // its size is the picture's data size
};

// A frame the fields do not hold, written behind them: a text frame ("TCOM": `text`), a
// user-defined text ("TXXX": `description`, `text`), a unique file identifier ("UFID": the owner
// in `description`, the identifier in `data`).
struct Id3v2ExtraFrame {
    QByteArray id;
    QString description;
    QString text;
    QByteArray data;

    bool operator==(const Id3v2ExtraFrame&) const = default;
};

class Tmp3Tag2 {
public:
    Tmp3Tag2();
    ~Tmp3Tag2();
    Tmp3Tag2(const Tmp3Tag2&) = delete;
    Tmp3Tag2& operator=(const Tmp3Tag2&) = delete;

    // Writing the file name reads its tag.
    QString FileName() const { return fileName_; }
    void setFileName(const QString& fileName);

    const TTag2& mp3Tag() const { return tag_; }
    void setMp3Tag(const TTag2& tag);

    QString track() const { return tag_.track; }
    QString title() const { return tag_.title; }
    QString artist() const { return tag_.artist; }
    QString album() const { return tag_.album; }
    QString AlbumArtist() const { return tag_.albumArtist; }
    QString year() const { return tag_.year; }
    QString Genre() const { return tag_.genre; }
    QString comment() const { return tag_.comment; }
    QString text() const { return tag_.text; }
    QString composer() const { return tag_.composer; }
    QString OrigArtist() const { return tag_.origArtist; }
    QString copyright() const { return tag_.copyright; }
    QString URL() const { return tag_.url; }
    QString EncodedBy() const { return tag_.encodedBy; }
    QString disc() const { return tag_.disc; }
    QString bpm() const { return tag_.bpm; }
    void setTrack(const QString& v);
    void setTitle(const QString& v);
    void setArtist(const QString& v);
    void setAlbum(const QString& v);
    void setAlbumArtist(const QString& v);
    void setYear(const QString& v);
    void setGenre(const QString& v);
    void setComment(const QString& v);
    void setText(const QString& v);
    void setComposer(const QString& v);
    void setOrigArtist(const QString& v);
    void setCopyright(const QString& v);
    void setURL(const QString& v);
    void setEncodedBy(const QString& v);
    void setDisc(const QString& v);
    void setBpm(const QString& v);

    // Above 147 becomes 12 when Genre has text, 255 when it is empty.
    std::uint8_t GenreID() const { return tag_.genreId; }
    void setGenreID(int id);

    std::uint8_t VersionLow() const { return tag_.versionLow; }
    std::uint8_t VersionHigh() const { return tag_.versionHigh; }
    std::int64_t TagSize() const { return tag_.tagSize; }
    int ImagesCount() const { return tag_.imagesCount; }
    // Picture by index, or nullptr outside 0..ImagesCount()-1.
    const Id3v2Picture* image(int index) const;

    TCodeType EncodeType() const { return encodeType_; }
    void setEncodeType(TCodeType type) { encodeType_ = type; }
    QString LyricsLanguage() const { return lyricsLanguage_; }
    void setLyricsLanguage(const QString& language) { lyricsLanguage_ = language; }
    bool EditAutoSave() const { return editAutoSave_; }
    void setEditAutoSave(bool on) { editAutoSave_ = on; }

    // Frames written behind the fields' frames, in this order, their texts in the EncodeType.
    // Reading a file leaves them alone (the reader fills only the fields and the pictures), so
    // they stay as set, through the re-reads of SaveTag and AddImage, until set again.
    const QList<Id3v2ExtraFrame>& extraFrames() const { return extraFrames_; }
    void setExtraFrames(QList<Id3v2ExtraFrame> frames) { extraFrames_ = std::move(frames); }
    // Adds a text frame; an empty text adds nothing.
    void addTextFrame(const QByteArray& id, const QString& text);
    // Adds a user-defined text (TXXX); an empty text, or a description the tag holds already,
    // adds nothing.
    void addUserText(const QString& description, const QString& text);
    // Sets a user-defined text (a value of this program's own, such as a loudness): it takes the
    // place of one of the same description, else it is added; an empty text removes it.
    void setUserText(const QString& description, const QString& text);
    // Adds a unique file identifier (UFID) of `owner`; an empty identifier adds nothing.
    void addUniqueFileId(const QString& owner, const QByteArray& identifier);

    // "ANSI", "Unicode" or "Mixed" for the text frames read; empty when none was seen.
    QString CurrentEncoding() const;
    // Offset of the tag in the file: 0, or for a .WAV file the data of its "id3 " chunk.
    std::int64_t id3Offset() const { return id3Offset_; }

    bool Valid() const { return valid_; }
    QString Error() const { return error_; }

    // Reading.
    void ReadTag();
    // Reads a tag from any device (the file's bytes); isWav walks the RIFF chunks first.
    // Used by ReadTag and by the fuzz targets.
    void ReadTagFrom(QIODevice& device, bool isWav);
    void ClearTag();

    // Writing (ID3v2.3). SaveTag re-reads the file, so Error() then also says what the read
    // found; whether the tag went in is its result, and LastSaveOk() (also for AddImage).
    bool SaveTag();
    void RemoveTag();
    bool LastSaveOk() const { return lastSaveOk_; }

    // Pictures.
    QString GetMIME(int index);
    int SaveImageToFile(int index, const QString& path);
    bool AddImage(int index, const QString& path, const QString& description);
    // The same with the picture's bytes in memory; `suffix` ("jpg", "png", ...) stands for the
    // file's extension the MIME type is chosen by.
    bool AddImage(int index, const QByteArray& data, const QString& suffix,
                  const QString& description);

    // Called between blocks of a long rewrite; nothing in the program needs it (the conversion
    // runs on worker threads), tests use it to change the file system in the middle of one.
    std::function<void()> betweenBlocks;

private:
    enum class Summary { None, Single, Utf16, Mixed };
    // How a picture frame names its image's type: APIC (ID3v2.3/2.4) by a zero-ended MIME type,
    // PIC (ID3v2.2) by a three-letter image format.
    enum class PictureKind { MimeType, ImageFormat };

    void runBetweenBlocks() const {
        if (betweenBlocks)
            betweenBlocks();
    }
    void setField(QString TTag2::*field, const QString& value);
    void noteEncoding(std::uint8_t encodingByte);
    void readFrames(const QByteArray& body);
    void readFrameV3(const QByteArray& body, qsizetype pos, bool& taken, qsizetype& size);
    void readFrameV2(const QByteArray& body, qsizetype pos, bool& taken, qsizetype& size);
    void readPicture(const QByteArray& data, PictureKind kind);
    void storeText(const QByteArray& id, QString text);
    void genreStep();
    QByteArray buildFrames() const;
    // Takes the tag out of the file; false, with Error() set, when it stays.
    bool removeFromFile();
    bool saveInPlace(const QByteArray& frames, std::int64_t tagSize);
    bool saveByRewrite(const QByteArray& frames, std::int64_t audioStart);

    QString fileName_;
    TTag2 tag_;
    QList<Id3v2Picture> images_;
    QList<Id3v2ExtraFrame> extraFrames_;
    TCodeType encodeType_ = ctAnsi;
    QString lyricsLanguage_ = QStringLiteral("xxx");
    bool editAutoSave_ = false;
    Summary summary_ = Summary::None;
    std::int64_t id3Offset_ = 0;
    bool valid_ = false;
    QString error_;
    bool lastSaveOk_ = false;
};
