// Raw AAC analysis: ID3v2 size, ADIF/ADTS stream header, ID3v1 and APE tags. Reads beyond the
// file's end see zero bytes, so no header can lead a read outside the file.
#include "core/tags/raw_aac_analysis.h"

#include "core/audio/source_file.h"

#include "core/tags/ape_tag.h"
#include "core/tags/byte_cursor.h"
#include "core/tags/device_read.h"
#include "core/tags/genres.h"
#include "core/tags/id3v1_block.h"
#include "core/tags/id3v2_header.h"
#include "core/tags/tag_text.h"
#include "core/util/codepage.h"
#include "core/util/string_utils.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace {

// These tables are indexed by stored codes in which 0 means not found. profile_ is the stream's
// two-bit field plus one, so 1 to 4 fit the five entries of kProfileNames; channels_ is compared
// with 2 before it indexes kChannelNames.
const char* const kVersionNames[] = {"Unknown", "MPEG-2", "MPEG-4"};
const char* const kProfileNames[] = {"Unknown", "AAC Main", "AAC LC", "AAC SSR", "AAC LTP"};
const char* const kChannelNames[] = {"Unknown", "Mono", "Stereo"};
// Indexed by the header's four-bit rate code, so 16 entries keep every code in bounds. Code 4
// gives 44100; codes 12 to 15 give 0, which foundAacStream treats as no stream.
constexpr int kSampleRates[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                  16000, 12000, 11025, 8000,  0,     0,     0,     0};
// Bounds the frame walk, so a long variable-rate file gets its rate from at most its first 1000
// frames.
constexpr int kMaxAdtsFrames = 1000;

// Bits at any bit position of a device, through a small window so the frame walk does not seek
// for every field.
class BitReader {
public:
    explicit BitReader(QIODevice& device) : device_(device) {}

    // count (1 to 23) bits at bit position p, most significant first.
    std::uint32_t bits(qint64 p, int count) {
        const qint64 byte = p / 8;
        // A value whose four bytes cross the window's end reloads from its own first byte. The
        // empty initial window forces the first load.
        if (byte < windowStart_ || byte + 4 > windowStart_ + window_.size())
            load(byte);
        const qsizetype at = qsizetype(byte - windowStart_);
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | std::uint8_t(window_[at + i]);
        // The left shift drops the bits before p, the right shift those after the value. At most
        // seven bits are lost in front, so 23 still fit. For bits(30, 13) the first byte is 3 and
        // the shifts are 6 and 19.
        return (v << (p % 8)) >> (32 - count);
    }
    bool fault() const { return fault_; }

private:
    void load(qint64 byte) {
        windowStart_ = byte;
        // Filling with zeros first makes the bytes after a short read, or past the file's end,
        // read as zero.
        window_ = QByteArray(4096, '\0');
        if (byte < device_.size() && device_.seek(byte)) {
            const qint64 got = device_.read(window_.data(), window_.size());
            if (got < 0)
                fault_ = true;
        }
    }

    QIODevice& device_;
    QByteArray window_;
    qint64 windowStart_ = -1;
    bool fault_ = false;
};

} // namespace

RawAacAnalysis::RawAacAnalysis() {
    reset();
}

void RawAacAnalysis::setFilename(const QString& fileName) {
    // read() stores the opened file's path, or an empty one for a null file, so the caller's name
    // must be set after it.
    read(audio::SourceFile::open(fileName));
    fileName_ = fileName;
}

void RawAacAnalysis::read(std::shared_ptr<const audio::SourceFile> file) {
    // The path has to be taken before the pointer is moved into the device below.
    fileName_ = file ? file->path() : QString();
    if (!file) {
        reset();
        return;
    }
    audio::SourceDevice device(std::move(file));
    analyse(device);
}

QString RawAacAnalysis::Duration() const {
    // Fractions are cut, not rounded: 3725.9 seconds gives 01:02:05.
    const qint64 s = qint64(durationInSeconds_);
    return QString::asprintf("%02lld:%02lld:%02lld", s / 3600, (s % 3600) / 60, s % 60);
}

// Serves the public text setters; readId3v1 and readApe assign their values directly, without this
// trimming.
void RawAacAnalysis::setText(QString& field, const QString& value) {
    field = tagtext::trimControls(value);
}

void RawAacAnalysis::setTitle(const QString& v) {
    setText(title_, v);
}
void RawAacAnalysis::setArtist(const QString& v) {
    setText(artist_, v);
}
void RawAacAnalysis::setAlbum(const QString& v) {
    setText(album_, v);
}
void RawAacAnalysis::setAlbumArtist(const QString& v) {
    setText(albumArtist_, v);
}
void RawAacAnalysis::setYear(const QString& v) {
    setText(year_, v);
}
void RawAacAnalysis::setGenre(const QString& v) {
    setText(genre_, v);
}
void RawAacAnalysis::setComment(const QString& v) {
    setText(comment_, v);
}
void RawAacAnalysis::setCopyright(const QString& v) {
    setText(copyright_, v);
}
void RawAacAnalysis::setComposer(const QString& v) {
    setText(composer_, v);
}
void RawAacAnalysis::setOrigArtist(const QString& v) {
    setText(origArtist_, v);
}
void RawAacAnalysis::setURL(const QString& v) {
    setText(url_, v);
}
void RawAacAnalysis::setEncodedBy(const QString& v) {
    setText(encodedBy_, v);
}
void RawAacAnalysis::setLyrics(const QString& v) {
    setText(lyrics_, v);
}
void RawAacAnalysis::setBPM(const QString& v) {
    setText(bpm_, v);
}

void RawAacAnalysis::setTrack(std::uint8_t track) {
    track_ = track;
}

// Changes the number alone: the text in genre_ stays as it was, just as setGenre leaves the
// number.
void RawAacAnalysis::setGenreID(int id) {
    genreID_ = id < 0 || id >= genres::kCount ? genres::kOther : std::uint8_t(id);
}

// Keeps the stream facts but zeroes id3v2_, which analyseStream takes as the start of the audio,
// so it must not run between those steps of analyse().
void RawAacAnalysis::ClearTag() {
    for (QString* field :
         {&title_, &artist_, &album_, &albumArtist_, &year_, &genre_, &comment_, &copyright_,
          &composer_, &origArtist_, &url_, &encodedBy_, &lyrics_, &bpm_})
        field->clear();
    track_ = 0;
    genreID_ = genres::kOther;
    id3v1_ = 0;
    id3v2_ = 0;
    version_ = 0;
    size_ = 0;
    validTag_ = false;
    tagInfo_ = TTagInfo{};
}

void RawAacAnalysis::reset() {
    fileLength_ = 0;
    frequency_ = 0;
    bitrate_ = 0;
    bitsPerSecond_ = 0;
    durationInSeconds_ = 0;
    headerKind_ = 0;
    mpegVersion_ = 0;
    profile_ = 0;
    channels_ = 0;
    bitrateKind_ = 0;
    aacVersion_.clear();
    channelMode_.clear();
    valid_ = false;
    frames_ = 0;
    ClearTag();
}

// The order matters: id3v2_ and fileLength_ must be set before analyseStream uses them, and
// readApe comes last so that its values replace those of the ID3v1 tag.
void RawAacAnalysis::analyse(QIODevice& device) {
    reset();
    readId3v1(device);

    // The whole tag, a v2.4 footer included: where the decoder finds the audio too.
    if (const std::optional<Id3v2Header> tag = readId3v2Header(device, 0))
        id3v2_ = int(tag->totalSize());

    fileLength_ = device.size();
    valid_ = analyseStream(device);
    readApe(device);
}

void RawAacAnalysis::readId3v1(QIODevice& device) {
    QByteArray bytes;
    if (device.size() < Id3v1Block::kSize ||
        !readAt(device, device.size() - Id3v1Block::kSize, Id3v1Block::kSize, bytes))
        return;
    const std::optional<Id3v1Block> block = parseId3v1Block(bytes);
    if (!block)
        return;
    title_ = block->title;
    artist_ = block->artist;
    album_ = block->album;
    year_ = block->year;
    comment_ = block->comment;
    genreID_ = block->genre < genres::kCount ? block->genre : genres::kOther;
    // The tag holds the genre only as its number: its name is the text the list and the MP3 show.
    genre_ = genres::name(block->genre);
    track_ = block->track;
}

bool RawAacAnalysis::analyseStream(QIODevice& device) {
    BitReader reader(device);
    // Widened before multiplying: a tag of 268435456 bytes or more would overflow an int once
    // counted in bits.
    const qint64 start = qint64(id3v2_) * 8;
    // Two reads of 16 bits, as bits() gives at most 23 at once.
    const std::uint32_t magic = reader.bits(start, 16) << 16 | reader.bits(start + 16, 16);
    if (magic == 0x41444946) // "ADIF"
        headerKind_ = 1;
    else if ((magic >> 24) == 0xFF && ((magic >> 20) & 0x0F) == 0x0F)
        headerKind_ = 2;

    if (headerKind_ == 1) {
        const qint64 q = start + (reader.bits(start + 32, 1) == 0 ? 35 : 107);
        bitrateKind_ = reader.bits(q, 1) == 0 ? 1 : 2;
        bitsPerSecond_ = reader.bits(q + 1, 23);
        // From q, the flag (1), bit rate (23), element count (4) and instance tag (4) take 32
        // bits; a constant-rate stream adds 20 bits of buffer fullness, hence 52.
        const qint64 r = q + (bitrateKind_ == 1 ? 52 : 32);
        profile_ = int(reader.bits(r, 2)) + 1;
        frequency_ = kSampleRates[reader.bits(r + 2, 4)];
        channels_ = int(reader.bits(r + 6, 4) + reader.bits(r + 10, 4) + reader.bits(r + 14, 4) +
                        reader.bits(r + 18, 2));
        mpegVersion_ = 2;
    } else if (headerKind_ == 2) {
        qint64 offset = 0;
        int counter = 0;
        // Each frame's length leads to the next header. A constant-rate frame ends the walk at
        // once and stands for the whole stream. The counter also ends a walk held in place by a
        // frame length of 0.
        for (;;) {
            ++counter;
            const qint64 b = (id3v2_ + offset) * 8;
            if (reader.bits(b, 12) != 0xFFF)
                break;
            mpegVersion_ = reader.bits(b + 12, 1) == 0 ? 2 : 1;
            profile_ = int(reader.bits(b + 16, 2)) + 1;
            frequency_ = kSampleRates[reader.bits(b + 18, 4)];
            channels_ = int(reader.bits(b + 23, 3));
            // The frame length follows the copyright bits for both MPEG versions.
            const qint64 l = b + 30;
            offset += reader.bits(l, 13);
            // In ADTS a buffer fullness of all ones marks a variable rate.
            bitrateKind_ = reader.bits(l + 13, 11) == 0x7FF ? 2 : 1;
            if (bitrateKind_ == 1 || counter == kMaxAdtsFrames || id3v2_ + offset >= fileLength_)
                break;
        }
        // A frame holds 1024 samples per channel, so mean frame bits / 1024 * sample rate gives
        // bits per second: one 371-byte frame at 44100 Hz gives 127821, reported as 128 kbit/s.
        bitsPerSecond_ = std::nearbyint(double(offset) * 8 / 1024 / counter * frequency_);
        frames_ = counter;
    }
    // Only a read fault makes the result false. Without any stream header it is still true, with a
    // frequency of 0, so callers must test Frequency() as well.
    if (reader.fault())
        return false;

    channelMode_ = channels_ <= 2 ? QString::fromLatin1(kChannelNames[channels_])
                                  : QStringLiteral("Multichannel");
    durationInSeconds_ =
        bitsPerSecond_ > 0 ? double(fileLength_ - id3v2_) * 8 / bitsPerSecond_ : 0.0;
    bitrate_ = int(std::nearbyint(bitsPerSecond_ / 1000));
    aacVersion_ = QString::fromLatin1(kVersionNames[mpegVersion_]) + QLatin1Char(' ') +
                  QString::fromLatin1(kProfileNames[profile_]);
    return true;
}

void RawAacAnalysis::readApe(QIODevice& device) {
    const qint64 size = device.size();
    tagInfo_.fileSize = size;
    QByteArray mark;
    if (readAt(device, size - Id3v1Block::kSize, 3, mark) && mark == "TAG") {
        tagInfo_.id3v1Shift = Id3v1Block::kSize;
        id3v1_ = Id3v1Block::kSize;
    }
    // An APE tag is looked for only in front of an ID3v1 block.
    if (tagInfo_.id3v1Shift != Id3v1Block::kSize)
        return;
    const ApeTag ape = readApeTag(device, size - tagInfo_.id3v1Shift);
    tagInfo_.footer = ape.footer;
    // A file whose footer bytes were read but are no APE tag counts as valid too; a recognised tag
    // needs its items read as well.
    validTag_ = ape.footerRead && (!ape.isApe || ape.itemsRead);
    if (!ape.isApe)
        return;
    // Version and size are kept even if the items could not be read; the texts then remain those
    // of the ID3v1 tag.
    version_ = ape.version;
    size_ = ape.size;
    if (!ape.itemsRead)
        return;
    const std::array<QString, 15>& values = ape.values;

    tagInfo_.values = values;
    // Assigned without a test, so an empty APE value also clears the text taken from ID3v1.
    title_ = values[0];
    artist_ = values[1];
    album_ = values[2];
    year_ = values[4];
    genre_ = values[5];
    comment_ = values[6];
    copyright_ = values[7];
    composer_ = values[8];
    origArtist_ = values[9];
    url_ = values[10];
    encodedBy_ = values[11];
    lyrics_ = values[12];
    bpm_ = values[13];
    albumArtist_ = values[14];
    // "3/12" gives 3, and text that is no number gives 0. The low eight bits are kept, so 300
    // becomes 44.
    const int track = parseDecimal(values[3].section(u'/', 0, 0).trimmed()).value_or(0);
    track_ = std::uint8_t(track & 0xFF);
    const int genre = genres::indexOf(genre_);
    genreID_ = genre >= 0 ? std::uint8_t(genre) : genres::kOther;
}
