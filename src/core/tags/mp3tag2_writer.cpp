// Writing an ID3v2.3 tag at the start of the file, and removing it. A tag that still fits the
// old one's room (with at most 500 bytes to spare) is written in place; otherwise the whole file
// is written anew beside itself and renamed over the old one, so a failure at any step leaves
// the original as it was.
#include "core/tags/mp3tag2.h"

#include "core/tags/genres.h"
#include "core/tags/id3v2_frame.h"
#include "core/tags/id3v2_header.h"
#include "core/tags/safe_replace.h"
#include "core/tags/tag_text.h"
#include "core/util/codepage.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using id3v2::appendFrame;
using id3v2::tagHeader;

namespace {

constexpr qint64 kSpare = 500;
constexpr qint64 kBlock = 65536;
// The header's 28 bits.
constexpr qint64 kMaxTagSize = 0x0FFFFFFF;

// What the file holds now: its ID3v2 header, or nothing.
std::optional<Id3v2Header> currentTag(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return readId3v2Header(file, 0);
}

// Makes the file writable for the length of a scope when its mode bits forbid it (the user's
// read-only flag), and puts the bits back afterwards.
class WritableForScope {
public:
    explicit WritableForScope(const QString& path) : path_(QFile::encodeName(path)) {
        struct stat st {};
        if (::stat(path_.constData(), &st) == 0) {
            mode_ = st.st_mode & 07777;
            if ((mode_ & S_IWUSR) == 0 && ::chmod(path_.constData(), mode_ | S_IWUSR) == 0)
                changed_ = true;
        }
    }
    ~WritableForScope() {
        if (changed_)
            ::chmod(path_.constData(), mode_);
    }
    WritableForScope(const WritableForScope&) = delete;
    WritableForScope& operator=(const WritableForScope&) = delete;

private:
    QByteArray path_;
    mode_t mode_ = 0;
    bool changed_ = false;
};

bool canOpenForWriting(const QString& path) {
    WritableForScope writable(path);
    QFile file(path);
    return file.open(QIODevice::ReadWrite);
}

// Copies the rest of a file from an offset.
bool copyRest(QFile& from, qint64 offset, QFile& to, const std::function<void()>& betweenBlocks) {
    if (offset > from.size())
        return true;
    if (!from.seek(offset))
        return false;
    QByteArray block(kBlock, Qt::Uninitialized);
    for (;;) {
        const qint64 got = from.read(block.data(), kBlock);
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (to.write(block.constData(), got) != got)
            return false;
        if (betweenBlocks)
            betweenBlocks();
    }
}

// A date such as "2019-03-04T07:00:00Z" (as stores write it) gives its year: an ID3v2.3 year
// is four characters. A text that does not begin with four digits stays as it is.
QString tyerText(const QString& year) {
    if (year.size() < 4)
        return year;
    for (qsizetype i = 0; i < 4; ++i) {
        if (year[i] < u'0' || year[i] > u'9')
            return year;
    }
    return year.left(4);
}

bool isWavName(const QString& path) {
    return QFileInfo(path).suffix().toUpper() == "WAV";
}

} // namespace

QByteArray Tmp3Tag2::buildFrames() const {
    const bool unicode = encodeType_ == ctUTF16WithBOM;
    auto encoded = [&](const QString& text) {
        return unicode ? QByteArray("\xFF\xFE", 2) + tagtext::encodeUtf16Le(text)
                       : codepage::toLegacy(text);
    };
    QByteArray language = codepage::toLegacy(lyricsLanguage_);
    if (lyricsLanguage_.size() != 3 || language.size() != 3)
        language = "xxx";
    auto withLanguage = [&](const QString& text) {
        QByteArray data;
        data.append(char(unicode ? 1 : 0));
        data.append(language);
        data.append(unicode ? QByteArray("\xFF\xFE\x00\x00", 4) : QByteArray(1, '\0'));
        data.append(encoded(text));
        return data;
    };
    auto textFrame = [&](QByteArray& out, const char* id, const QString& text) {
        if (!text.isEmpty())
            appendFrame(out, id, char(unicode ? 1 : 0) + encoded(text));
    };
    // An extra frame takes the place of the field's frame of the same id: the re-read after a
    // save has put its text into the field as well.
    auto fieldFrame = [&](QByteArray& out, const char* id, const QString& text) {
        for (const Id3v2ExtraFrame& extra : extraFrames_) {
            if (extra.id == id)
                return;
        }
        textFrame(out, id, text);
    };

    QByteArray out;
    if (!tag_.text.isEmpty())
        appendFrame(out, "USLT", withLanguage(tag_.text));
    for (const Id3v2Picture& picture : images_) {
        QByteArray data(1, '\0');
        data.append(codepage::toLegacy(picture.MIME));
        data.append('\0');
        data.append(char(picture.pictureType));
        data.append(codepage::toLegacy(picture.description));
        data.append('\0');
        data.append(picture.data);
        appendFrame(out, "APIC", data);
    }
    fieldFrame(out, "TRCK", tag_.track);
    fieldFrame(out, "TIT2", tag_.title);
    fieldFrame(out, "TPE2", tag_.albumArtist);
    fieldFrame(out, "TPE1", tag_.artist);
    fieldFrame(out, "TALB", tag_.album);
    fieldFrame(out, "TYER", tyerText(tag_.year));
    fieldFrame(out, "TPOS", tag_.disc);
    fieldFrame(out, "TCON", tag_.genre);
    fieldFrame(out, "TCOM", tag_.composer);
    fieldFrame(out, "TOPE", tag_.origArtist);
    fieldFrame(out, "TCOP", tag_.copyright);
    if (!tag_.url.isEmpty())
        appendFrame(out, "WXXX", QByteArray(2, '\0') + codepage::toLegacy(tag_.url));
    fieldFrame(out, "TENC", tag_.encodedBy);
    fieldFrame(out, "TBPM", tag_.bpm);
    if (!tag_.comment.isEmpty())
        appendFrame(out, "COMM", withLanguage(tag_.comment));
    // A description ends in a zero of the encoding's width; the value follows with its own mark.
    const QByteArray terminator = unicode ? QByteArray(2, '\0') : QByteArray(1, '\0');
    for (const Id3v2ExtraFrame& frame : extraFrames_) {
        if (frame.id == "UFID") {
            appendFrame(out, "UFID", codepage::toLegacy(frame.description) + '\0' + frame.data);
        } else if (frame.id == "TXXX") {
            appendFrame(out, "TXXX",
                        char(unicode ? 1 : 0) + encoded(frame.description) + terminator +
                            encoded(frame.text));
        } else {
            textFrame(out, frame.id.constData(), frame.text);
        }
    }
    return out;
}

bool Tmp3Tag2::SaveTag() {
    error_.clear();
    lastSaveOk_ = false;
    if (!QFileInfo(fileName_).isFile()) {
        error_ = QStringLiteral("File does not exist!");
        return false;
    }
    // Tags go only into MP3 files; a RIFF file would be damaged by a tag at its start.
    if (isWavName(fileName_) || !canOpenForWriting(fileName_)) {
        error_ = QStringLiteral("File error!");
        return false;
    }

    if (tag_.genreId != genres::kOther && tag_.genreId != genres::kEmpty)
        tag_.genre = QStringLiteral("(%1)%2").arg(tag_.genreId).arg(genres::name(tag_.genreId));

    const QByteArray frames = buildFrames();
    const qint64 total = frames.size();
    if (total == 0) {
        lastSaveOk_ = removeFromFile();
        if (lastSaveOk_) {
            ClearTag();
            ReadTag();
        }
    } else if (total > kMaxTagSize) {
        // The header's 28 bits cannot say the size: nothing is written.
        error_ = QStringLiteral("File error!");
    } else {
        // The file itself says where its old tag ends; the component may hold a record that
        // was copied in from elsewhere.
        // A v2.4 footer would stay behind a tag written over the old one: that case rewrites.
        const std::optional<Id3v2Header> old = currentTag(fileName_);
        const bool inPlace = old && old->versionHigh >= 3 && !old->hasFooter() &&
                             old->bodySize >= total && old->bodySize - total <= kSpare;
        const bool ok = inPlace ? saveInPlace(frames, old->bodySize)
                                : saveByRewrite(frames, old ? old->totalSize() : 0);
        if (!ok && error_.isEmpty())
            error_ = QStringLiteral("File error!");
        lastSaveOk_ = ok;
    }
    // The re-read shows what the file holds now; a failed save keeps its own message.
    const QString saveError = error_;
    setFileName(fileName_);
    if (!saveError.isEmpty())
        error_ = saveError;
    return lastSaveOk_;
}

bool Tmp3Tag2::saveInPlace(const QByteArray& frames, std::int64_t tagSize) {
    WritableForScope writable(fileName_);
    QFile file(fileName_);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray tag = tagHeader(tagSize) + frames;
    tag.append(QByteArray(qsizetype(tagSize - frames.size()), '\0'));
    const bool ok = file.write(tag) == tag.size() && file.flush();
    file.close();
    runBetweenBlocks();
    return ok;
}

bool Tmp3Tag2::saveByRewrite(const QByteArray& frames, std::int64_t audioStart) {
    const qint64 spare = std::min(kSpare, kMaxTagSize - frames.size());
    QFile source(fileName_);
    SafeReplacement target(fileName_);
    if (!source.open(QIODevice::ReadOnly) || !target.open())
        return false;
    QByteArray tag = tagHeader(frames.size() + spare) + frames;
    tag.append(QByteArray(qsizetype(spare), '\0'));
    if (target.file().write(tag) != tag.size() ||
        !copyRest(source, audioStart, target.file(), betweenBlocks))
        return false;
    source.close();
    runBetweenBlocks();
    if (!target.commit()) {
        // The old file is still there, untouched.
        error_ = QStringLiteral("Error deleting file! File may be in use");
        return false;
    }
    return true;
}

void Tmp3Tag2::RemoveTag() {
    error_.clear();
    if (!QFileInfo(fileName_).isFile()) {
        error_ = QStringLiteral("File does not exist!");
        return;
    }
    if (removeFromFile()) {
        ClearTag();
        ReadTag();
    }
}

bool Tmp3Tag2::removeFromFile() {
    const std::optional<Id3v2Header> old = currentTag(fileName_);
    if (old) {
        if (isWavName(fileName_) || !canOpenForWriting(fileName_)) {
            error_ = QStringLiteral("Error removing tag!");
            return false;
        }
        QFile source(fileName_);
        SafeReplacement target(fileName_);
        if (!source.open(QIODevice::ReadOnly) || !target.open() ||
            !copyRest(source, old->totalSize(), target.file(), betweenBlocks)) {
            error_ = QStringLiteral("File error (remove)!");
        } else {
            source.close();
            runBetweenBlocks();
            if (!target.commit())
                error_ = QStringLiteral("Error renaming file (remove)!");
        }
    }
    return error_.isEmpty();
}
