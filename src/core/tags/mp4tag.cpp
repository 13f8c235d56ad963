/*
 * Reads and edits the metadata of one MP4 file through TagLib. setFile() opens the source, keeps
 * it in file_ only if tag and audio properties were both found, and otherwise leaves the object
 * empty, so one null check on file_ guards the calls that follow. Getters turn the stored items
 * into text or numbers, and setters change the tag held in memory. The public members clear error_
 * on entry, so a message belongs to the latest call and must be fetched before the next one.
 */
#include "core/tags/mp4tag.h"

#include "core/tags/source_stream.h"
#include "core/util/string_utils.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <atomic>

#include <taglib/mp4file.h>
#include <taglib/mp4item.h>
#include <taglib/mp4properties.h>
#include <taglib/mp4tag.h>

namespace {

// Files read by every component of this process, for Mp4TagReadCount.
std::atomic<std::uint64_t> filesRead{0};

// Keys of the MP4 items behind each property.
constexpr const char* kTrack = "trkn";
constexpr const char* kDisk = "disk";
constexpr const char* kTitle = "\xa9nam";
// The literal is split because a hex escape takes every hex digit after it: the A of ART would be
// read as part of the number. The same goes for the keys continuing with a, d, c or e, while those
// continuing with n, l, w, t or g can stay whole.
constexpr const char* kArtist = "\xa9"
                                "ART";
constexpr const char* kAlbum = "\xa9"
                               "alb";
constexpr const char* kAlbumArtist = "aART";
constexpr const char* kYear = "\xa9"
                              "day";
constexpr const char* kComment = "\xa9"
                                 "cmt";
constexpr const char* kLyrics = "\xa9lyr";
constexpr const char* kComposer = "\xa9wrt";
constexpr const char* kCopyright = "cprt";
constexpr const char* kEncodedBy = "\xa9"
                                   "enc";
constexpr const char* kEncoder = "\xa9too";
constexpr const char* kGenre = "\xa9gen";
constexpr const char* kTempo = "tmpo";
constexpr const char* kCovers = "covr";
// No standard atoms exist for these; iTunes-style free-form items carry them.
constexpr const char* kOrigArtist = "----:com.apple.iTunes:ORIGINAL ARTIST";
constexpr const char* kUrl = "----:com.apple.iTunes:URL";

// MP4 item keys are Latin-1 strings ("\xa9" is the copyright sign).
TagLib::String key(const char* name) {
    return TagLib::String(name, TagLib::String::Latin1);
}

QString toQString(const TagLib::String& s) {
    return QString::fromStdWString(s.toWString());
}

TagLib::String toTagLib(const QString& s) {
    return TagLib::String(s.toStdWString());
}

// Zero stands for "not given": (3, 12) gives "3/12", (3, 0) gives "3", (0, 12) gives "0/12" and
// (0, 0) gives an empty text, the same as a missing item.
QString pairText(const TagLib::MP4::Item::IntPair& pair) {
    if (pair.first == 0 && pair.second == 0)
        return {};
    if (pair.second > 0)
        return QStringLiteral("%1/%2").arg(pair.first).arg(pair.second);
    return QString::number(pair.first);
}

// The picture's type from its bytes, for pictures stored without a format.
QString sniffMime(const TagLib::ByteVector& data) {
    if (data.startsWith(TagLib::ByteVector("\xff\xd8\xff", 3)))
        return QStringLiteral("image/jpeg");
    if (data.startsWith(TagLib::ByteVector("\x89PNG", 4)))
        return QStringLiteral("image/png");
    if (data.startsWith("GIF8"))
        return QStringLiteral("image/gif");
    if (data.startsWith("BM"))
        return QStringLiteral("image/bmp");
    // Data that is empty or too short for a signature also ends here.
    return QStringLiteral("application/octet-stream");
}

} // namespace

// Everything that belongs to one opened file. It is filled as a local in setFile() and moved to
// file_ once checked, so a non-null file_ means that taglib, its tag and its audio properties
// exist.
struct TMp4Tag::File {
    QString path;
    std::unique_ptr<SourceStream> stream; // outlives the reader, which does not own it
    // Members are destroyed in reverse order, so the reader goes before the stream it points to.
    // Swapping the two declarations would break that.
    std::unique_ptr<TagLib::MP4::File> taglib;

    TagLib::MP4::Tag* tag() const { return taglib->tag(); }
    // Gives an empty list when there is no cover item, so callers need only compare an index with
    // the size.
    TagLib::MP4::CoverArtList covers() const {
        const TagLib::MP4::Tag* t = tag();
        if (!t || !t->contains(key(kCovers)))
            return {};
        return t->item(key(kCovers)).toCoverArtList();
    }
};

// Both are defined below File, where the type is complete and file_ can be destroyed.
TMp4Tag::TMp4Tag() = default;
TMp4Tag::~TMp4Tag() = default;

// Sets the message only. It does not touch file_ or valid_, so each caller still has to return its
// own failure value.
void TMp4Tag::fail(const QString& text) {
    error_ = text;
}

// Clears the error like the other getters: asking for the name after a failure loses the message.
QString TMp4Tag::FileName() {
    error_.clear();
    return file_ ? file_->path : QString();
}

std::uint64_t Mp4TagReadCount() {
    // Relaxed order is enough, as the counter stands alone and no other data is published through
    // it.
    return filesRead.load(std::memory_order_relaxed);
}

void TMp4Tag::setFileName(const QString& path) {
    setFile(audio::SourceFile::open(path));
}

// Replaces the current file. The old one is dropped before the new one is examined, so a failed
// load leaves an empty object and not the previous file's data.
void TMp4Tag::setFile(std::shared_ptr<const audio::SourceFile> source) {
    // Counts attempts, not successes: a null source or a file TagLib rejects is counted too.
    filesRead.fetch_add(1, std::memory_order_relaxed);
    error_.clear();
    valid_ = false;
    file_.reset();
    if (source) {
        auto file = std::make_unique<File>();
        // The path has to be taken before the next statement moves source away.
        file->path = source->path();
        file->stream = std::make_unique<SourceStream>(std::move(source));
        file->taglib = std::make_unique<TagLib::MP4::File>(file->stream.get(), true,
                                                           TagLib::AudioProperties::Accurate);
        // The later getters use tag() and audioProperties() mostly without a null check of their
        // own, and rely on this test. If it fails, the local file is freed at the end of the
        // block.
        if (file->taglib->isValid() && file->taglib->tag() && file->taglib->audioProperties()) {
            file_ = std::move(file);
            valid_ = true;
        }
    }
    // Reached both for a null source and for a file that was rejected above.
    if (!valid_)
        fail(QStringLiteral("Error reading metadata"));
}

// Common reader of the text getters. A missing item gives an empty text without an error, and so
// does having no file.
QString TMp4Tag::text(const char* name) {
    error_.clear();
    if (!file_ || !file_->tag())
        return {};
    const TagLib::MP4::Tag* tag = file_->tag();
    const TagLib::String k = key(name);
    if (!tag->contains(k))
        return {};
    const TagLib::MP4::Item item = tag->item(k);
    // Track and disc are stored as two integers, not as strings, so they need the pair reader.
    if (k == key(kTrack) || k == key(kDisk))
        return pairText(item.toIntPair());
    const TagLib::StringList list = item.toStringList();
    // Only the first value is given: an item holding "A" and "B" reads as "A". Items() gives them
    // all.
    return list.isEmpty() ? QString() : toQString(list.front());
}

QString TMp4Tag::Track() {
    return text(kTrack);
}
QString TMp4Tag::Title() {
    return text(kTitle);
}
QString TMp4Tag::Artist() {
    return text(kArtist);
}
QString TMp4Tag::Album() {
    return text(kAlbum);
}
QString TMp4Tag::AlbumArtist() {
    return text(kAlbumArtist);
}
QString TMp4Tag::Year() {
    return text(kYear);
}
QString TMp4Tag::Comment() {
    return text(kComment);
}
QString TMp4Tag::Lyrics() {
    return text(kLyrics);
}
QString TMp4Tag::Composer() {
    return text(kComposer);
}
QString TMp4Tag::OrigArtist() {
    return text(kOrigArtist);
}
QString TMp4Tag::Copyright() {
    return text(kCopyright);
}
QString TMp4Tag::URL() {
    return text(kUrl);
}
QString TMp4Tag::EncodedBy() {
    return text(kEncodedBy);
}
QString TMp4Tag::Genre() {
    return text(kGenre);
}
QString TMp4Tag::Disk() {
    return text(kDisk);
}
QString TMp4Tag::Encoder() {
    return text(kEncoder);
}

QString TMp4Tag::Codec() {
    error_.clear();
    if (!file_)
        return {};
    switch (file_->taglib->audioProperties()->codec()) {
    case TagLib::MP4::Properties::AAC:
        return QStringLiteral("AAC");
    case TagLib::MP4::Properties::ALAC:
        return QStringLiteral("ALAC");
    default:
        return QStringLiteral("Unknown");
    }
}

QString TMp4Tag::ChannelMode() {
    error_.clear();
    if (!file_)
        return {};
    const int channels = file_->taglib->audioProperties()->channels();
    if (channels == 1)
        return QStringLiteral("Mono");
    if (channels == 2)
        return QStringLiteral("Stereo");
    // Any count but 1 and 2 is spelled out, so six channels give "6 channels".
    return QStringLiteral("%1 channels").arg(channels);
}

// Passes the value through and turns a negative one into an error. Zero is a valid result. The
// caller must have cleared error_ before.
int TMp4Tag::number(int value, const char* errorText) {
    if (value < 0)
        fail(QString::fromLatin1(errorText));
    return value;
}

int TMp4Tag::FileLength() {
    error_.clear();
    // The size is asked of the disk at each call, so it can differ from the size at the time of
    // loading.
    const qint64 size = file_ ? QFileInfo(file_->path).size() : -1;
    // A file of 3 GB would not fit an int, so it is reported as 2147483647.
    return number(size > INT_MAX ? INT_MAX : static_cast<int>(size), "Reading error filelength");
}

int TMp4Tag::Frequency() {
    error_.clear();
    return number(file_ ? file_->taglib->audioProperties()->sampleRate() : -1,
                  "Reading error freq");
}

int TMp4Tag::Bitrate() {
    error_.clear();
    return number(file_ ? file_->taglib->audioProperties()->bitrate() : -1,
                  "Reading error bitrate");
}

int TMp4Tag::BPM() {
    error_.clear();
    if (!file_)
        return number(-1, "Reading error BMP");
    const TagLib::MP4::Tag* tag = file_->tag();
    // No tempo item is not an error: it reads as 0, while -1 means that no file is loaded.
    if (!tag->contains(key(kTempo)))
        return 0;
    return number(tag->item(key(kTempo)).toInt(), "Reading error BMP");
}

int TMp4Tag::ImagesCount() {
    error_.clear();
    if (!file_)
        return number(-1, "Reading error images count");
    return static_cast<int>(file_->covers().size());
}

double TMp4Tag::DurationInSeconds() {
    error_.clear();
    if (!file_) {
        fail(QStringLiteral("Reading error duration"));
        return -1;
    }
    // Dividing by a double keeps the fraction: 215500 ms gives 215.5.
    return file_->taglib->audioProperties()->lengthInMilliseconds() / 1000.0;
}

namespace {

// The stored format decides; the bytes are examined only when it is none of the four known ones.
QString coverMime(const TagLib::MP4::CoverArt& cover) {
    switch (cover.format()) {
    case TagLib::MP4::CoverArt::JPEG:
        return QStringLiteral("image/jpeg");
    case TagLib::MP4::CoverArt::PNG:
        return QStringLiteral("image/png");
    case TagLib::MP4::CoverArt::BMP:
        return QStringLiteral("image/bmp");
    case TagLib::MP4::CoverArt::GIF:
        return QStringLiteral("image/gif");
    default:
        return sniffMime(cover.data());
    }
}

// Items TagLib keeps as numbers rather than texts, by the kind of number.
bool isPair(const TagLib::String& k) {
    return k == "trkn" || k == "disk";
}
bool isFlag(const TagLib::String& k) {
    return k == "cpil" || k == "pgap" || k == "pcst" || k == "hdvd" || k == "shwm";
}
// TagLib keeps each number in the width its atom has and reads back only that width: the other
// readers of the item give whatever the rest of its storage holds.
enum class NumberKind { None, Int, UInt, LongLong, Byte };
// Chooses the one reader that fits an item's stored width. A key put in the wrong group would give
// a meaningless number; None sends the item on to the text and binary readers in itemOf().
NumberKind numberKind(const TagLib::String& k) {
    if (k == "tmpo" || k == key("\xa9mvi") || k == key("\xa9mvc"))
        return NumberKind::Int;
    if (k == "tvsn" || k == "tves" || k == "cnID" || k == "sfID" || k == "atID" || k == "geID" ||
        k == "cmID")
        return NumberKind::UInt;
    if (k == "plID")
        return NumberKind::LongLong;
    if (k == "stik" || k == "rtng" || k == "akID")
        return NumberKind::Byte;
    return NumberKind::None;
}
QString numberText(NumberKind kind, const TagLib::MP4::Item& item) {
    switch (kind) {
    case NumberKind::Int:
        return QString::number(item.toInt());
    case NumberKind::UInt:
        return QString::number(item.toUInt());
    case NumberKind::LongLong:
        return QString::number(item.toLongLong());
    case NumberKind::Byte:
        // The byte is promoted to int, so a value of 4 gives "4" and not a character.
        return QString::number(item.toByte());
    case NumberKind::None:
        break;
    }
    return {};
}

// Converts one item by its key: pair, flag, number, then text. The fixed kinds must be tested
// first, since the last branch reads the item as a string list.
SourceTagItem itemOf(const TagLib::String& k, const TagLib::MP4::Item& item) {
    SourceTagItem out;
    out.key = toQString(k);
    if (isPair(k)) {
        // A pair of zeros adds no text, so the item comes back with its key alone.
        if (const QString pair = pairText(item.toIntPair()); !pair.isEmpty())
            out.texts << pair;
    } else if (isFlag(k)) {
        // A flag that is off still gives "0", which tells it apart from a flag that is absent.
        out.texts << (item.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
    } else if (const NumberKind kind = numberKind(k); kind != NumberKind::None) {
        out.texts << numberText(kind, item);
    } else {
        for (const TagLib::String& text : item.toStringList())
            out.texts << toQString(text);
        // A freeform item of a binary type keeps its bytes.
        if (out.texts.isEmpty()) {
            // Bytes are looked at only when there were no texts, so an item never carries both.
            // Each QByteArray is a copy that does not depend on TagLib's storage.
            for (const TagLib::ByteVector& bytes : item.toByteVectorList())
                out.data << QByteArray(bytes.data(), qsizetype(bytes.size()));
        }
    }
    return out;
}

} // namespace

std::vector<SourceTagItem> TMp4Tag::Items() {
    error_.clear();
    std::vector<SourceTagItem> items;
    if (!file_ || !file_->tag())
        return items;
    const TagLib::MP4::ItemMap& map = file_->tag()->itemMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        // Covers are left out here because Pictures() delivers them with their MIME type.
        if (it->first != key(kCovers))
            items.push_back(itemOf(it->first, it->second));
    }
    return items;
}

std::vector<SourcePicture> TMp4Tag::Pictures() {
    error_.clear();
    std::vector<SourcePicture> pictures;
    if (!file_)
        return pictures;
    for (const TagLib::MP4::CoverArt& cover : file_->covers()) {
        const TagLib::ByteVector data = cover.data();
        // The bytes are copied, so the pictures remain valid after another file is loaded.
        pictures.push_back({QByteArray(data.data(), qsizetype(data.size())), coverMime(cover)});
    }
    return pictures;
}

QString TMp4Tag::GetMIME(int index) {
    error_.clear();
    if (!file_)
        return {};
    const TagLib::MP4::CoverArtList covers = file_->covers();
    // Indexes start at 0. The negative test comes first, since the cast to unsigned below would
    // turn -1 into a huge index.
    if (index < 0 || index >= static_cast<int>(covers.size()))
        return {};
    return coverMime(covers[static_cast<unsigned>(index)]);
}

// Returns 0 on success and -1 on any failure. No message is set, so the return value is the only
// sign.
int TMp4Tag::SaveImageToFile(int index, const QString& path) {
    error_.clear();
    if (!file_)
        return -1;
    const TagLib::MP4::CoverArtList covers = file_->covers();
    if (index < 0 || index >= static_cast<int>(covers.size()))
        return -1;
    const TagLib::ByteVector data = covers[static_cast<unsigned>(index)].data();
    // QSaveFile writes to a temporary file and puts it in place on commit(). Leaving early
    // discards it, so a file already at the path is kept when a write fails.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(data.data(), static_cast<qint64>(data.size())) !=
            static_cast<qint64>(data.size()) ||
        !out.commit())
        return -1;
    return 0;
}

// Common writer of the text setters. An empty value removes the item; any other replaces its whole
// list with one entry, so an item with three artists is left with one.
bool TMp4Tag::setText(const char* name, const QString& value, const char* errorText) {
    error_.clear();
    if (!file_) {
        fail(QString::fromLatin1(errorText));
        return false;
    }
    TagLib::MP4::Tag* tag = file_->tag();
    if (value.isEmpty())
        tag->removeItem(key(name));
    else
        tag->setItem(key(name), TagLib::StringList(toTagLib(value)));
    return true;
}

// Takes the form pairText() produces: "3/12" stores (3, 12) and "3" stores (3, 0). A second part
// that does not parse counts as 0, but a first part that does not parse rejects the value before
// the tag is touched.
bool TMp4Tag::setPair(const char* name, const QString& value, const char* errorText) {
    error_.clear();
    const std::optional<int> first = parseDecimal(value.section('/', 0, 0).trimmed());
    const int second = parseDecimal(value.section('/', 1, 1).trimmed()).value_or(0);
    // Past this test a non-empty value is known to have a first number, which the dereference
    // below depends on. An empty value is let through because it means removal.
    if (!file_ || (!value.isEmpty() && !first)) {
        fail(QString::fromLatin1(errorText));
        return false;
    }
    TagLib::MP4::Tag* tag = file_->tag();
    if (value.isEmpty())
        tag->removeItem(key(name));
    else
        tag->setItem(key(name), TagLib::MP4::Item(*first, second));
    return true;
}

bool TMp4Tag::setTrack(const QString& v) {
    return setPair(kTrack, v, "Writing error (Track)");
}
bool TMp4Tag::setTitle(const QString& v) {
    return setText(kTitle, v, "Writing error (Title)");
}
bool TMp4Tag::setArtist(const QString& v) {
    return setText(kArtist, v, "Writing error (Artist)");
}
bool TMp4Tag::setAlbumArtist(const QString& v) {
    return setText(kAlbumArtist, v, "Writing error (AlbumArtist)");
}
bool TMp4Tag::setAlbum(const QString& v) {
    return setText(kAlbum, v, "Writing error Album");
}
bool TMp4Tag::setYear(const QString& v) {
    return setText(kYear, v, "Writing error Year");
}
bool TMp4Tag::setComment(const QString& v) {
    return setText(kComment, v, "Writing error Comment");
}
bool TMp4Tag::setLyrics(const QString& v) {
    return setText(kLyrics, v, "Writing error Lyrics");
}
bool TMp4Tag::setComposer(const QString& v) {
    return setText(kComposer, v, "Writing error Composer");
}
bool TMp4Tag::setOrigArtist(const QString& v) {
    return setText(kOrigArtist, v, "Writing error OrigArtist");
}
bool TMp4Tag::setCopyright(const QString& v) {
    return setText(kCopyright, v, "Writing error Copyright");
}
bool TMp4Tag::setURL(const QString& v) {
    return setText(kUrl, v, "Writing error URL");
}
bool TMp4Tag::setEncodedBy(const QString& v) {
    return setText(kEncodedBy, v, "Writing error EncodedBy");
}
bool TMp4Tag::setGenre(const QString& v) {
    return setText(kGenre, v, "Writing error Genre");
}
bool TMp4Tag::setDisk(const QString& v) {
    return setPair(kDisk, v, "Writing error Disk");
}

bool TMp4Tag::setBPM(int v) {
    error_.clear();
    // The tempo atom holds 16 bits, hence the limit of 65535. Zero is stored as an item and not
    // removed, though BPM() gives 0 in either case.
    if (!file_ || v < 0 || v > 65535) {
        fail(QStringLiteral("Writing error BMP"));
        return false;
    }
    file_->tag()->setItem(key(kTempo), TagLib::MP4::Item(v));
    return true;
}
