// Reading an ID3v2 tag (versions 2.2 to 2.4) into the component. Every size in the file is
// checked against the bytes really present; a frame that does not fit is passed over byte by
// byte, so no header can lead the scan outside the tag body or into an endless walk.
#include "core/tags/mp3tag2.h"

#include "core/tags/byte_cursor.h"
#include "core/tags/genres.h"
#include "core/tags/id3v2_header.h"
#include "core/tags/tag_text.h"
#include "core/util/codepage.h"
#include "core/util/string_utils.h"

#include <QFile>
#include <QFileInfo>

#include <array>

namespace {

const QString kNoTag = QStringLiteral("MP3 does not contain a mp3tag2 or wrong file format!");
// The limit counts bytes, encoding byte included, and holds for the four-letter text frames but
// not for COMM and USLT. A longer UTF-16 frame keeps (1000 - 3) / 2 = 498 units behind its
// encoding byte and mark.
constexpr qsizetype kTextFrameLimit = 1000;

struct FieldFrame {
    const char* v3;
    const char* v2;
    QString TTag2::*field;
};

// storeText looks frames up here; a text frame whose id is missing from the table is stepped over
// without leaving anything in the fields.
const std::array<FieldFrame, 16> kFieldFrames = {{
    {"TRCK", "TRK", &TTag2::track},
    {"TIT2", "TT2", &TTag2::title},
    {"TPE1", "TP1", &TTag2::artist},
    {"TALB", "TAL", &TTag2::album},
    {"TPE2", "TP2", &TTag2::albumArtist},
    {"TYER", "TYE", &TTag2::year},
    {"TCON", "TCO", &TTag2::genre},
    {"COMM", "COM", &TTag2::comment},
    {"USLT", "ULT", &TTag2::text},
    {"TCOM", "TCM", &TTag2::composer},
    {"TOPE", "TOA", &TTag2::origArtist},
    {"TCOP", "TCR", &TTag2::copyright},
    {"WXXX", "WXX", &TTag2::url},
    {"TENC", "TEN", &TTag2::encodedBy},
    {"TPOS", "TPO", &TTag2::disc},
    {"TBPM", "TBP", &TTag2::bpm},
}};

// Single-byte text: a stray 01 FF FE / 01 FE FF lead-in is dropped before the code page
// conversion.
QString legacyText(QByteArray bytes) {
    if (tagtext::startsWith(bytes, {0x01, 0xFF, 0xFE}) ||
        tagtext::startsWith(bytes, {0x01, 0xFE, 0xFF}))
        bytes.remove(0, 3);
    return codepage::fromLegacy(bytes);
}

// Tabs and line breaks go as well, which is why comments and lyrics are not passed through here.
QString withoutControls(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (c.unicode() >= 0x20)
            out.append(c);
    return out;
}

// Reads what a device holds from its current position, never asking for more than is left.
QByteArray readUpTo(QIODevice& device, qint64 count, bool& fault) {
    // The count is cut down before the buffer is allocated, so a header that declares 200 MB in a
    // 5 KB file costs no more than the bytes left. A short result is not a fault; callers compare
    // the size themselves.
    if (!device.isSequential()) {
        const qint64 left = device.size() - device.pos();
        if (count > left)
            count = left > 0 ? left : 0;
    }
    QByteArray out(qsizetype(count), Qt::Uninitialized);
    const qint64 got = count > 0 ? device.read(out.data(), count) : 0;
    if (got < 0) {
        fault = true;
        return {};
    }
    out.truncate(qsizetype(got));
    return out;
}

// The "id3 " chunk of a RIFF file: the offset of its data, or -1. Only the last chunk the walk
// reads counts, and the walk stops after 51 chunks.
qint64 findId3Chunk(QIODevice& device, bool& fault) {
    const qint64 size = device.size();
    if (size < 12)
        return -1;
    // The first chunk header follows "RIFF", the file size and the form type, 12 bytes that are
    // not checked here.
    qint64 pos = 12;
    QByteArray lastId;
    qint64 lastData = -1;
    for (int count = 0; count < 51 && pos <= size - 8; ++count) {
        if (!device.seek(pos)) {
            fault = true;
            return -1;
        }
        const QByteArray header = readUpTo(device, 8, fault);
        if (fault)
            return -1;
        ByteCursor cursor(header);
        lastId = cursor.bytes(4);
        const qint64 chunkSize = cursor.le32();
        // The data starts behind the 8-byte chunk header. With a 16-byte chunk at 12 its data is
        // at 20 and the next chunk at 36; a 1000-byte chunk there leads to 1044, and an "id3 "
        // chunk at 1044 gives the result 1052.
        lastData = pos + 8;
        pos = lastData + chunkSize;
    }
    return lastId == "id3 " ? lastData : -1;
}

} // namespace

// Chooses the messages for a path that cannot be opened and leaves the rest to ReadTagFrom. A
// folder or an unreadable file gives "File error!", an empty or unknown path "File does not
// exist!".
void Tmp3Tag2::ReadTag() {
    const bool isWav = QFileInfo(fileName_).suffix().toUpper() == QLatin1String("WAV");
    QFile file(fileName_);
    if (!fileName_.isEmpty() && QFileInfo(fileName_).isFile() && file.open(QIODevice::ReadOnly)) {
        ReadTagFrom(file, isWav);
        return;
    }
    summary_ = Summary::None;
    valid_ = false;
    ClearTag();
    error_ = QFileInfo::exists(fileName_) && !fileName_.isEmpty()
                 ? QStringLiteral("File error!")
                 : QStringLiteral("File does not exist!");
    genreStep();
}

// Resets the state, finds the offset, then reads header and body. Valid() becomes true once a
// header was recognised and the body read without a device error; Error() may still hold a message
// then.
void Tmp3Tag2::ReadTagFrom(QIODevice& device, bool isWav) {
    summary_ = Summary::None;
    error_.clear();
    valid_ = false;
    ClearTag();

    bool fault = false;
    qint64 offset = 0;
    if (isWav) {
        offset = findId3Chunk(device, fault);
        if (!fault && offset < 0) {
            // Where the data of a new chunk at the end of the file would start, behind its own
            // 8-byte header: 1052 for a file of 1044 bytes.
            id3Offset_ = device.size() + 8;
            return; // a WAV file without tag is no error
        }
    }
    if (!fault) {
        id3Offset_ = offset;
        QByteArray header;
        // A failed seek leaves the header empty, so it is reported as a missing tag and not as a
        // device fault.
        if (device.seek(offset))
            header = readUpTo(device, 10, fault);
        const std::optional<Id3v2Header> parsed = parseId3v2Header(header);
        if (!fault && !parsed) {
            error_ = kNoTag;
            // Also puts id3Offset_, set just above, back to 0.
            ClearTag();
        } else if (!fault) {
            tag_.versionHigh = parsed->versionHigh;
            tag_.versionLow = parsed->versionLow;
            tag_.flags = parsed->flags;
            tag_.tagSize = parsed->bodySize;
            const QByteArray body = readUpTo(device, tag_.tagSize, fault);
            if (!fault) {
                // A body cut short is not scanned for frames; the version, flags and size from its
                // header stay.
                if (body.size() < tag_.tagSize)
                    error_ = kNoTag;
                else
                    readFrames(body);
                valid_ = true;
            }
        }
    }
    if (fault) {
        error_ = QStringLiteral("File error!");
        valid_ = false;
    }
    // Has to follow the frames, because the genre number is taken from the text they stored.
    genreStep();
}

// The bound leaves at least 10 bytes at pos, enough for either version's frame header; a body
// shorter than that skips the loop.
void Tmp3Tag2::readFrames(const QByteArray& body) {
    const qsizetype tagSize = body.size();
    qsizetype pos = 0;
    while (pos <= tagSize - 10) {
        bool taken = false;
        qsizetype frameSize = 0;
        if (tag_.versionHigh >= 3)
            readFrameV3(body, pos, taken, frameSize);
        else
            readFrameV2(body, pos, taken, frameSize);
        // A frame at 0 with 11 data bytes puts the next at 21 in version 2.3, or at 17 in 2.2.
        // Each pass moves on by at least one byte, even for an empty frame, so the walk ends; zero
        // padding is crossed a byte at a time.
        pos += taken ? frameSize + (tag_.versionHigh >= 3 ? 10 : 6) : 1;
    }
}

// Leaves `taken` false when no frame fits at `pos`, and readFrames then tries the next byte. Once
// it is true, `size` counts the data without the 10-byte header.
void Tmp3Tag2::readFrameV3(const QByteArray& body, qsizetype pos, bool& taken, qsizetype& size) {
    ByteCursor header(QByteArrayView(body).sliced(pos));
    const QByteArray id = header.bytes(4);
    const qint64 declared = header.be32();
    if (id.isEmpty() || id[0] == '\0' || declared > body.size() - pos - 10)
        return;
    taken = true;
    size = qsizetype(declared);
    const QByteArray data = body.mid(pos + 10, size);
    const std::uint8_t encoding = data.isEmpty() ? 0 : std::uint8_t(data[0]);

    if (id == "APIC") {
        readPicture(data, PictureKind::MimeType);
        return;
    }

    QString text;
    if (id == "COMM" || id == "USLT") {
        // Skips the encoding byte and the three-letter language. In single-byte text the zero that
        // ends an empty description goes too, so 00 "eng" 00 "Hi" leaves "Hi".
        const QByteArray raw = tagtext::withoutLeadingZeros(data.mid(4));
        const bool littleMark = tagtext::startsWith(raw, {0xFF, 0xFE});
        if (littleMark || (tagtext::startsWith(raw, {0xFE, 0xFF}) && raw.size() >= 6)) {
            // An empty description with its mark and terminator, then the text's own mark.
            const QByteArray rest = raw.mid(6);
            // The second mark, at bytes 4 and 5, sets the byte order of the text. FF FE 00 00 FF
            // FE 48 00 69 00 leaves 48 00 69 00, two little-endian units, "Hi".
            const bool big = raw.size() >= 6 && tagtext::startsWith(raw.mid(4), {0xFE, 0xFF});
            text = tagtext::decodeUtf16(rest, rest.size() / 2, big);
        } else if (tagtext::startsWith(raw, {0x03})) {
            text = QString::fromUtf8(raw.mid(1));
        } else if (encoding == 3) {
            text = QString::fromUtf8(raw);
        } else {
            text = legacyText(raw);
        }
        noteEncoding(encoding);
    } else {
        // Encoding byte 0 is itself a leading zero and is stripped with the others, so single-byte
        // text starts at once: 00 "Rock" becomes "Rock". The bytes 1, 2 and 3 stay in front, where
        // the tests below look for them.
        const QByteArray raw = tagtext::withoutLeadingZeros(data.left(kTextFrameLimit));
        if (tagtext::startsWith(raw, {0x01, 0xFF, 0xFE}) ||
            tagtext::startsWith(raw, {0x01, 0xFE, 0xFF})) {
            const QByteArray rest = raw.mid(3);
            text = tagtext::decodeUtf16(rest, rest.size() / 2, std::uint8_t(raw[1]) == 0xFE);
        } else if (tagtext::startsWith(raw, {0x03})) {
            text = QString::fromUtf8(raw.mid(1));
        } else if (tagtext::startsWith(raw, {0x02})) {
            // Encoding 2 is UTF-16 big-endian without a mark, so there is only the encoding byte
            // to skip.
            const QByteArray rest = raw.mid(1);
            text = tagtext::decodeUtf16(rest, rest.size() / 2, true);
        } else {
            text = legacyText(raw);
        }
        text = withoutControls(text);
        // An empty frame has no encoding byte; the 0 that stands in for it must not count as
        // single-byte text.
        if (!data.isEmpty())
            noteEncoding(encoding);
    }
    storeText(id, text);
}

// The same contract as readFrameV3, for the 6-byte header of version 2.2: three letters, a 24-bit
// size and no flags. The id can be indexed without a test because readFrames leaves at least 10
// bytes here.
void Tmp3Tag2::readFrameV2(const QByteArray& body, qsizetype pos, bool& taken, qsizetype& size) {
    ByteCursor header(QByteArrayView(body).sliced(pos));
    const QByteArray id = header.bytes(3);
    const qint64 declared = header.be24();
    if (id[0] == '\0' || declared > body.size() - pos - 6)
        return;
    taken = true;
    size = qsizetype(declared);
    const QByteArray data = body.mid(pos + 6, size);

    if (id == "PIC") {
        readPicture(data, PictureKind::ImageFormat);
        return;
    }

    QString text;
    if (id == "COM" || id == "ULT") {
        // Language and description are skipped; only what follows the last zero byte stays.
        QByteArray gathered;
        // Starts behind the encoding byte and language and ends before the last byte, so a closing
        // zero does not wipe what was gathered. In 00 "eng" 00 "Hi" 00 the zero at index 4 clears
        // nothing yet, and "Hi" remains.
        for (qsizetype i = 4; i < data.size() - 1; ++i) {
            if (data[i] == '\0')
                gathered.clear();
            else
                gathered.append(data[i]);
        }
        text = legacyText(gathered);
    } else {
        const QByteArray raw = tagtext::withoutLeadingZeros(data.mid(1));
        if (tagtext::startsWith(raw, {0x01, 0xFF, 0xFE}) ||
            tagtext::startsWith(raw, {0x01, 0xFE, 0xFF})) {
            const QByteArray rest = raw.mid(3);
            text = tagtext::decodeUtf16(rest, rest.size() / 2, std::uint8_t(raw[1]) == 0xFE);
        } else if (tagtext::startsWith(raw, {0xFF, 0xFE}) ||
                   tagtext::startsWith(raw, {0xFE, 0xFF})) {
            // Units counted with the mark: a trailing terminator is left out.
            const qsizetype units = raw.size() / 2 - (raw.size() % 2 == 0 ? 1 : 0);
            // For an even size the count covers the units behind the mark: FF FE 48 00 69 00 has 6
            // bytes, 6 / 2 - 1 = 2 units, "Hi".
            text = tagtext::decodeUtf16(raw.mid(2), units, std::uint8_t(raw[0]) == 0xFE);
            text.remove(QChar(0)).remove(QChar(1));
        } else {
            text = legacyText(raw);
        }
    }
    storeText(id, text);
}

void Tmp3Tag2::readPicture(const QByteArray& data, PictureKind kind) {
    ByteCursor cursor(data);
    cursor.skip(1); // text encoding of the description; it is read as single-byte text
    Id3v2Picture picture;
    // The reads must keep this order, since each starts where the one before ended. PIC has three
    // letters without a closing zero, and any format other than "PNG" is taken for JPEG.
    if (kind == PictureKind::MimeType)
        picture.MIME = codepage::fromLegacy(cursor.untilZero());
    else
        picture.MIME =
            cursor.bytes(3) == "PNG" ? QStringLiteral("image/png") : QStringLiteral("image/jpg");
    picture.pictureType = cursor.u8();
    picture.description = codepage::fromLegacy(cursor.untilZero());
    picture.data = cursor.bytes(cursor.remaining());
    // Pictures keep the order of their frames in the tag, which is the index image() and GetMIME
    // go by.
    images_.append(picture);
    tag_.imagesCount = int(images_.size());
}

void Tmp3Tag2::storeText(const QByteArray& id, QString text) {
    for (const FieldFrame& frame : kFieldFrames) {
        // The length of the id picks the column to compare with. The value is assigned, not
        // appended, so of several frames with one id the last one stays.
        if (id == (id.size() == 4 ? frame.v3 : frame.v2)) {
            text.remove(QChar(0)).remove(QChar(1));
            tag_.*frame.field = text;
            return;
        }
    }
}

// Derives the genre number from a leading "(n)". "(17)Rock" gives 17 and keeps its text, while
// plain "Rock" gives 12, the number for "Other", and keeps its text too.
void Tmp3Tag2::genreStep() {
    QString& genre = tag_.genre;
    const qsizetype close = genre.indexOf(u')');
    int id = genres::kOther;
    if (genre.startsWith(u'(') && close > 0) {
        if (const std::optional<int> number = parseDecimal(genre.mid(1, close - 1).trimmed()))
            id = *number & 0xFF;
    }
    tag_.genreId = std::uint8_t(id);
    // A bracket that names 12 or holds no number says nothing more than the default, so it is cut
    // off: "(12)Podcast" becomes "Podcast".
    if (id == genres::kOther && genre.startsWith(u'(') && close > 0)
        genre.remove(0, close + 1);
    // A number outside the genre list replaces the text as well: "(200)Rock" ends as 12 and
    // "Other".
    if (tag_.genreId >= genres::kCount) {
        tag_.genreId = genres::kOther;
        genre = QStringLiteral("Other");
    }
}
