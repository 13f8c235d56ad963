// The ID3v2 component's model: fields, setters and pictures. Reading is in mp3tag2_reader.cpp,
// writing in mp3tag2_writer.cpp.
#include "core/tags/mp3tag2.h"

#include "core/tags/genres.h"

#include <QFile>
#include <QFileInfo>

namespace {

// A JFIF file opens with FF D8 FF E0 and a two-byte length, which puts the mark at offset 6. A
// JPEG that opens with an Exif segment instead does not match.
bool hasJfifMark(const QByteArray& data) {
    return data.size() >= 10 && data.mid(6, 4) == "JFIF";
}

// The suffix decides, in any case of letters; the bytes are consulted only for a .GIF that really
// holds a JFIF image. JPEG is spelled "image/jpg" here, in GetMIME and in the reader, so
// comparisons have to use that spelling.
QString mimeForSuffix(const QString& suffix, const QByteArray& data) {
    const QString ext = QLatin1Char('.') + suffix.toUpper();
    if (ext == ".JPG" || ext == ".JPEG")
        return QStringLiteral("image/jpg");
    if (ext == ".GIF")
        return hasJfifMark(data) ? QStringLiteral("image/jpg") : QStringLiteral("image/gif");
    if (ext == ".BMP")
        return QStringLiteral("image/bmp");
    if (ext == ".PNG")
        return QStringLiteral("image/png");
    return QStringLiteral("application/octet-stream");
}

} // namespace

Tmp3Tag2::Tmp3Tag2() = default;

Tmp3Tag2::~Tmp3Tag2() {
    ClearTag();
}

// The read clears the fields and pictures first, so values set but not yet saved are lost; the
// extra frames stay.
void Tmp3Tag2::setFileName(const QString& fileName) {
    fileName_ = fileName;
    ReadTag();
}

void Tmp3Tag2::setMp3Tag(const TTag2& tag) {
    tag_ = tag;
}

// The shared path of the text setters: the member pointer picks the field. Nothing else follows
// from it, so a new genre text leaves genreId as it was.
void Tmp3Tag2::setField(QString TTag2::*field, const QString& value) {
    tag_.*field = value;
}

void Tmp3Tag2::setTrack(const QString& v) {
    setField(&TTag2::track, v);
}
void Tmp3Tag2::setTitle(const QString& v) {
    setField(&TTag2::title, v);
}
void Tmp3Tag2::setArtist(const QString& v) {
    setField(&TTag2::artist, v);
}
void Tmp3Tag2::setAlbum(const QString& v) {
    setField(&TTag2::album, v);
}
void Tmp3Tag2::setAlbumArtist(const QString& v) {
    setField(&TTag2::albumArtist, v);
}
void Tmp3Tag2::setYear(const QString& v) {
    setField(&TTag2::year, v);
}
void Tmp3Tag2::setGenre(const QString& v) {
    setField(&TTag2::genre, v);
}
void Tmp3Tag2::setComment(const QString& v) {
    setField(&TTag2::comment, v);
}
void Tmp3Tag2::setText(const QString& v) {
    setField(&TTag2::text, v);
}
void Tmp3Tag2::setComposer(const QString& v) {
    setField(&TTag2::composer, v);
}
void Tmp3Tag2::setOrigArtist(const QString& v) {
    setField(&TTag2::origArtist, v);
}
void Tmp3Tag2::setCopyright(const QString& v) {
    setField(&TTag2::copyright, v);
}
void Tmp3Tag2::setURL(const QString& v) {
    setField(&TTag2::url, v);
}
void Tmp3Tag2::setEncodedBy(const QString& v) {
    setField(&TTag2::encodedBy, v);
}
void Tmp3Tag2::setDisc(const QString& v) {
    setField(&TTag2::disc, v);
}
void Tmp3Tag2::setBpm(const QString& v) {
    setField(&TTag2::bpm, v);
}

// The fallback looks at the genre text at the moment of the call, so the text has to be set before
// the number. Negative numbers take the same path as those that are too large: -1 gives 12 beside
// "Rock" and 255 beside an empty genre.
void Tmp3Tag2::setGenreID(int id) {
    if (id < 0 || id >= genres::kCount)
        tag_.genreId = tag_.genre.isEmpty() ? genres::kEmpty : genres::kOther;
    else
        tag_.genreId = std::uint8_t(id);
}

// Resets memory only and leaves the file alone. The version bytes, flags, extra frames, write
// settings, valid_, error_ and summary_ are not touched, so the read functions reset the last
// three themselves.
void Tmp3Tag2::ClearTag() {
    for (QString* field :
         {&tag_.track, &tag_.title, &tag_.artist, &tag_.album, &tag_.albumArtist, &tag_.year,
          &tag_.genre, &tag_.comment, &tag_.text, &tag_.composer, &tag_.origArtist, &tag_.copyright,
          &tag_.url, &tag_.encodedBy, &tag_.disc, &tag_.bpm})
        field->clear();
    tag_.genreId = genres::kOther;
    tag_.tagSize = 0;
    tag_.imagesCount = 0;
    id3Offset_ = 0;
    images_.clear();
}

QString Tmp3Tag2::CurrentEncoding() const {
    switch (summary_) {
    case Summary::Single:
        return QStringLiteral("ANSI");
    case Summary::Utf16:
        return QStringLiteral("Unicode");
    case Summary::Mixed:
        return QStringLiteral("Mixed");
    case Summary::None:
        break;
    }
    return {};
}

// Only the bytes 0 and 1 count; 2 and 3 leave the summary as it is. The bytes 0, 3, 1 lead from
// None to Single, stay there, then give Mixed, which no later byte changes until the next read
// starts over.
void Tmp3Tag2::noteEncoding(std::uint8_t encodingByte) {
    if (summary_ == Summary::None && encodingByte == 0)
        summary_ = Summary::Single;
    else if (summary_ == Summary::None && encodingByte == 1)
        summary_ = Summary::Utf16;
    else if ((summary_ == Summary::Single && encodingByte == 1) ||
             (summary_ == Summary::Utf16 && encodingByte == 0))
        summary_ = Summary::Mixed;
}

// The pointer leads into images_, so it must not be kept across a call that changes the list, such
// as AddImage, ClearTag or a new read.
const Id3v2Picture* Tmp3Tag2::image(int index) const {
    return index >= 0 && index < images_.size() ? &images_[index] : nullptr;
}

// The corrected type is stored in the picture as well as returned, so image() shows it from then
// on.
QString Tmp3Tag2::GetMIME(int index) {
    if (index < 0 || index >= images_.size())
        return {};
    Id3v2Picture& picture = images_[index];
    if (hasJfifMark(picture.data))
        picture.MIME = QStringLiteral("image/jpg");
    return picture.MIME;
}

// The result is 0 on every path; a failure to open or write is reported through Error().
int Tmp3Tag2::SaveImageToFile(int index, const QString& path) {
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error_ = QStringLiteral("Demo picture! ") + out.errorString();
        return 0;
    }
    if (index >= 0 && index < images_.size()) {
        const QByteArray& data = images_[index].data;
        // QFile buffers its writes, so a full disk may show only when the buffer is flushed.
        if (out.write(data) != data.size() || !out.flush())
            error_ = QStringLiteral("Demo picture! ") + out.errorString();
    }
    return 0;
}

// An index equal to the number of pictures appends. It is tested before the file is opened, so a
// bad one costs no read.
bool Tmp3Tag2::AddImage(int index, const QString& path, const QString& description) {
    if (index < 0 || index > images_.size()) {
        error_ = QStringLiteral("Error Addind image");
        return false;
    }
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        error_ = QStringLiteral("Error Addind image");
        return false;
    }
    const QByteArray data = in.readAll();
    // readAll hands back what it got before a failure, so only the error state tells a partial
    // picture from a whole one.
    if (in.error() != QFileDevice::NoError) {
        error_ = QStringLiteral("Error Addind image");
        return false;
    }
    return AddImage(index, data, QFileInfo(path).suffix(), description);
}

bool Tmp3Tag2::AddImage(int index, const QByteArray& data, const QString& suffix,
                        const QString& description) {
    if (index < 0 || index > images_.size()) {
        error_ = QStringLiteral("Error Addind image");
        return false;
    }
    Id3v2Picture picture;
    picture.data = data;
    picture.description = description;
    // 3 is the ID3v2 picture type for a front cover.
    picture.pictureType = 3;
    picture.MIME = mimeForSuffix(suffix, picture.data);
    images_.insert(index, picture);
    tag_.imagesCount = int(images_.size());
    // The count above must match the list before the save. The result true means the picture was
    // accepted; LastSaveOk() tells whether it reached the file.
    SaveTag();
    return true;
}

void Tmp3Tag2::addTextFrame(const QByteArray& id, const QString& text) {
    if (!text.isEmpty())
        extraFrames_.append({id, {}, text, {}});
}

// The first text of a description wins, and case matters: "WORK" and "work" can stand side by
// side. Callers can therefore add their preferred source first and offer the others afterwards.
void Tmp3Tag2::addUserText(const QString& description, const QString& text) {
    if (text.isEmpty())
        return;
    for (const Id3v2ExtraFrame& frame : std::as_const(extraFrames_)) {
        if (frame.id == "TXXX" && frame.description == description)
            return;
    }
    extraFrames_.append({"TXXX", description, text, {}});
}

// A replaced text keeps its place in the written order, while a new one goes to the end. Returning
// at the first match also means the loop does not go on over a list it has just shortened.
void Tmp3Tag2::setUserText(const QString& description, const QString& text) {
    for (qsizetype i = 0; i < extraFrames_.size(); ++i) {
        if (extraFrames_[i].id == "TXXX" && extraFrames_[i].description == description) {
            if (text.isEmpty())
                extraFrames_.removeAt(i);
            else
                extraFrames_[i].text = text;
            return;
        }
    }
    addUserText(description, text);
}

void Tmp3Tag2::addUniqueFileId(const QString& owner, const QByteArray& identifier) {
    if (!identifier.isEmpty())
        extraFrames_.append({"UFID", owner, {}, identifier});
}
