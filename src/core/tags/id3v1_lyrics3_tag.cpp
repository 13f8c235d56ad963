// ID3v1 (with the 1.1 track byte) and the Lyrics3 version 2 block before it.
#include "core/tags/id3v1_lyrics3_tag.h"

#include "core/tags/byte_cursor.h"
#include "core/tags/device_read.h"
#include "core/tags/genres.h"
#include "core/tags/id3v1_block.h"
#include "core/tags/tag_text.h"
#include "core/util/codepage.h"
#include "core/util/string_utils.h"

#include <QFile>
#include <QFileInfo>

namespace {

constexpr qint64 kId3v1Size = 128;
// The Lyrics3 size fields have five and six digits.
constexpr qsizetype kMaxFieldData = 99999;
const QByteArray kBegin("LYRICSBEGIN");
const QByteArray kEnd("LYRICS200");

// kEmpty is tested first because 255 also lies beyond kCount and would otherwise turn into kOther.
std::uint8_t clampGenre(int id) {
    if (id == genres::kEmpty)
        return genres::kEmpty;
    return id < 0 || id >= genres::kCount ? genres::kOther : std::uint8_t(id);
}

// A Lyrics3 size: all decimal digits, or -1.
qint64 decimal(const QByteArray& digits) {
    return parseDigits(QString::fromLatin1(digits)).value_or(-1);
}

// Pads with leading zeros, 42 at width 5 giving "00042". A number wider than the field is not
// shortened, so callers must keep it in range.
QByteArray digits(qint64 value, int width) {
    return QByteArray::number(value).rightJustified(width, '0');
}

// Cuts after the conversion, so that width counts stored bytes. "Intro" at width 30 gives 5 bytes
// and 25 zeros.
QByteArray fixedField(const QString& text, qsizetype width) {
    QByteArray bytes = codepage::toLegacy(text).left(width);
    bytes.append(QByteArray(width - bytes.size(), '\0'));
    return bytes;
}

} // namespace

Id3v1Lyrics3Tag::Id3v1Lyrics3Tag() = default;

// Edits not yet saved are lost here, since ReadTag clears the fields before it fills them.
void Id3v1Lyrics3Tag::setFilename(const QString& fileName) {
    fileName_ = fileName;
    ReadTag();
}

// Takes the record whole, without the cutting and clamping that setYear, setComment and setGenreID
// do.
void Id3v1Lyrics3Tag::setMp3Tag(const TTag& tag) {
    tag_ = tag;
}

void Id3v1Lyrics3Tag::setTrack(std::uint8_t track) {
    tag_.track = track;
}

void Id3v1Lyrics3Tag::setTitle(const QString& v) {
    tag_.Title = v;
}

void Id3v1Lyrics3Tag::setArtist(const QString& v) {
    tag_.Artist = v;
}

void Id3v1Lyrics3Tag::setAlbum(const QString& v) {
    tag_.Album = v;
}

void Id3v1Lyrics3Tag::setYear(const QString& v) {
    tag_.Year = v.left(4);
}

// Uses the track number as it is now, so setTrack has to come first; a later setTrack does not
// touch the comment. Index 28 corresponds to byte 97 + 28 = 125 of the block and index 29 to byte
// 126, the two places buildId3v1 fills.
void Id3v1Lyrics3Tag::setComment(const QString& v) {
    QString comment = v.left(30);
    if (tag_.track != 0) {
        if (comment.size() >= 29)
            comment[28] = QChar(0);
        if (comment.size() >= 30)
            comment[29] = QChar(char16_t(tag_.track));
    }
    tag_.Comment = comment;
}

void Id3v1Lyrics3Tag::setGenreID(int id) {
    tag_.GenreID = clampGenre(id);
}

void Id3v1Lyrics3Tag::setLyrics(const QString& v) {
    lyrics_ = v;
}

// The genre goes to kOther because 0 is a real genre number. valid_ and error_ are left to the
// caller.
void Id3v1Lyrics3Tag::ClearTag() {
    tag_.marker.clear();
    tag_.Title.clear();
    tag_.Artist.clear();
    tag_.Album.clear();
    tag_.Year.clear();
    tag_.Comment.clear();
    lyrics_.clear();
    tag_.GenreID = genres::kOther;
    tag_.track = 0;
}

void Id3v1Lyrics3Tag::ReadTag() {
    QFile file(fileName_);
    if (!fileName_.isEmpty() && QFileInfo(fileName_).isFile() && file.open(QIODevice::ReadOnly)) {
        ReadTagFrom(file);
        return;
    }
    // Reset here as well, so that a file that cannot be opened does not leave the previous file's
    // tag in place.
    valid_ = false;
    ClearTag();
    error_ = QFileInfo::exists(fileName_) && !fileName_.isEmpty()
                 ? QStringLiteral("Error. File too small to be a MP3 file!")
                 : QStringLiteral("Error. File does not exist!");
}

// Reads the ID3v1 block first and Lyrics3 second, because the longer Lyrics3 texts replace the cut
// ones. A damaged Lyrics3 block sets error_ but leaves valid_ true, as the ID3v1 fields have been
// read by then.
void Id3v1Lyrics3Tag::ReadTagFrom(QIODevice& device) {
    valid_ = false;
    error_.clear();
    ClearTag();
    const qint64 size = device.size();
    QByteArray block;
    if (size < kId3v1Size) {
        error_ = QStringLiteral("Error. File too small to be a MP3 file!");
    } else if (!readAt(device, size - kId3v1Size, kId3v1Size, block)) {
        error_ = QStringLiteral("Error. File too small to be a MP3 file!");
    } else {
        const std::optional<Id3v1Block> parsed = parseId3v1Block(block);
        tag_.marker = QString::fromLatin1(block.left(3));
        if (parsed) {
            tag_.Title = parsed->title;
            tag_.Artist = parsed->artist;
            tag_.Album = parsed->album;
            tag_.Year = parsed->year;
            tag_.Comment = parsed->comment;
            tag_.GenreID = clampGenre(parsed->genre);
            tag_.track = parsed->track;
            tag_.VersionLow = parsed->hasTrack() ? 1 : 0;
        }
        if (!parsed) {
            error_ = QStringLiteral("MP3 does not contain a MP3 tag or wrong file format!");
            ClearTag();
            tag_.marker = QStringLiteral("TAG");
        } else {
            valid_ = true;
            if (size >= 146)
                readLyrics3(device, size);
        }
    }
}

// The 143 is 128 bytes of ID3v1 plus a 15-byte tail: six size digits and "LYRICS200". The stated
// size runs from "LYRICSBEGIN" up to those digits, so a size of 30 puts the block's start at size
// - 173.
void Id3v1Lyrics3Tag::readLyrics3(QIODevice& device, qint64 size) {
    QByteArray tail;
    if (!readAt(device, size - 143, 15, tail)) {
        error_ = QStringLiteral("MP3 Lyrics3 Error");
        return;
    }
    // No end marker simply means there is no Lyrics3 block, which is not an error.
    if (tail.mid(6, 9) != kEnd)
        return;
    const qint64 blockSize = decimal(tail.left(6));
    QByteArray begin;
    // A size larger than the file makes the offset negative, which readAt refuses.
    if (blockSize < 0 || !readAt(device, size - blockSize - 143, 11, begin)) {
        error_ = QStringLiteral("MP3 Lyrics3 Error");
        return;
    }
    // UseLyrics3 is looked at only now, so a bad size is reported even when it is off.
    if (begin != kBegin || !useLyrics3_)
        return;
    QByteArray fields;
    // A size below 11 does not get this far: the 11 bytes read as begin would run into the size
    // digits and could not match.
    if (!readAt(device, size - blockSize - 143 + 11, blockSize - 11, fields)) {
        error_ = QStringLiteral("MP3 Lyrics3 Error");
        return;
    }
    ByteCursor cursor(fields);
    qint64 remaining = blockSize - 11;
    // Each field is a three-letter id, five digits and the data, hence the 8. remaining moves in
    // step with the cursor, and fields with other ids, such as IND, are passed over.
    while (remaining > 0) {
        const QByteArray id = cursor.bytes(3);
        const qint64 dataSize = decimal(cursor.bytes(5));
        if (cursor.failed() || dataSize < 0) {
            error_ = QStringLiteral("MP3 Lyrics3 Error");
            return;
        }
        // A field that claims more than is left ends the walk without an error; the fields before
        // it stay.
        if (dataSize > remaining - 8)
            return;
        const QString text = codepage::fromLegacy(cursor.bytes(dataSize));
        remaining -= 8 + dataSize;
        if (id == "LYR")
            lyrics_ = text;
        else if (id == "ETT")
            tag_.Title = text;
        else if (id == "EAR")
            tag_.Artist = text;
        else if (id == "EAL")
            tag_.Album = text;
    }
}

// Writes what readLyrics3 expects. The opening IND field is the id, the size 00002 and the data
// "10". With one space as lyrics and short titles the size comes to 11 + 10 + 8 + 1 = 30, written
// as "000030".
QByteArray Id3v1Lyrics3Tag::buildLyrics3() const {
    QByteArray block = kBegin;
    block.append("IND0000210");
    auto field = [&block](const char* id, QByteArray data) {
        // Cut before the size is written, so that the digits match the data.
        data.truncate(kMaxFieldData);
        block.append(id);
        block.append(digits(data.size(), 5));
        block.append(data);
    };
    field("LYR", codepage::toLegacy(lyrics_));
    for (const auto& [id, text] : {std::pair{"ETT", &tag_.Title}, std::pair{"EAR", &tag_.Artist},
                                   std::pair{"EAL", &tag_.Album}}) {
        const QByteArray bytes = codepage::toLegacy(*text);
        // Up to 30 bytes fit the ID3v1 field whole; only longer texts need a Lyrics3 field.
        if (bytes.size() > 30)
            field(id, bytes);
    }
    // Four fields of at most 99999 bytes keep the block far below its six digits' limit.
    block.append(digits(block.size(), 6));
    block.append(kEnd);
    return block;
}

// The parts add up to 3 + 90 + 4 + 30 + 1 = 128 bytes. A track number overwrites the last two
// comment bytes.
QByteArray Id3v1Lyrics3Tag::buildId3v1() const {
    QByteArray block("TAG");
    block.append(fixedField(tag_.Title, 30));
    block.append(fixedField(tag_.Artist, 30));
    block.append(fixedField(tag_.Album, 30));
    block.append(fixedField(tag_.Year, 4));
    block.append(fixedField(tag_.Comment, 30));
    block.append(char(tag_.GenreID));
    if (tag_.track != 0) {
        block[125] = '\0';
        block[126] = char(tag_.track);
    }
    return block;
}

bool Id3v1Lyrics3Tag::SaveTag() {
    error_.clear();
    QFile file(fileName_);
    if (!QFileInfo(fileName_).isFile()) {
        error_ = QStringLiteral("File does not exist!");
    } else if (!file.open(QIODevice::ReadWrite)) {
        error_ = QStringLiteral("File error!");
    } else {
        const qint64 size = file.size();
        // Where the new tags begin: the end of the file, or the start of the old tags when there
        // are some.
        qint64 position = size;
        QByteArray probe;
        if (size > kId3v1Size && readAt(file, size - kId3v1Size, 3, probe) && probe == "TAG") {
            position = size - kId3v1Size;
            QByteArray tail, begin;
            // 154 is 128 + 15 + 11, the least that holds an empty block and the ID3v1 tag.
            if (size >= 154 && readAt(file, size - 143, 15, tail) && tail.mid(6, 9) == kEnd) {
                const qint64 blockSize = decimal(tail.left(6));
                // UseLyrics3 is not asked here, so saving with it off removes an old Lyrics3
                // block.
                if (blockSize >= 0 && readAt(file, size - blockSize - 143, 11, begin) &&
                    begin == kBegin)
                    position = size - blockSize - 143;
            }
        }
        QByteArray out;
        if (useLyrics3_) {
            // The stored lyrics change too: after saving, Lyrics() returns the space.
            if (lyrics_.isEmpty())
                lyrics_ = QStringLiteral(" ");
            out = buildLyrics3();
        }
        out.append(buildId3v1());
        // The file is cut only where a longer old tag leaves bytes behind: some drivers (FAT
        // through FUSE) refuse a resize to the length a file has already.
        const qint64 end = position + out.size();
        // With an old ID3v1 tag in a 10000-byte file, position is 9872; 45 + 128 new bytes end at
        // 10045, and nothing is cut.
        if (!file.seek(position) || file.write(out) != out.size() || !file.flush()) {
            error_ = QStringLiteral("File error!");
        } else if (file.size() > end && !file.resize(end)) {
            error_ = QStringLiteral("Cannot remove tag");
        }
        file.close();
    }
    return error_.isEmpty();
}
