#include "core/list/output_check.h"

#include "core/list/input_file.h"
#include "core/list/name_pattern.h"
#include "core/tags/id3v2_header.h"
#include "core/tags/mp4_fragments.h"
#include "core/tags/mp4tag.h"
#include "core/util/file_types.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <sys/stat.h>

namespace {

std::uint32_t le32(const uchar* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

std::uint16_t le16(const uchar* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}

// RIFF chunks up to "data": its bytes per second from "fmt ", its length from the file's size
// where the size field is too large to hold it (or is left at its "to the end" mark).
double wavSeconds(QFile& file) {
    uchar riff[12];
    if (file.read(reinterpret_cast<char*>(riff), 12) != 12 || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0)
        return -1;
    double bytesPerSecond = 0;
    qint64 offset = 12;
    const qint64 size = file.size();
    while (offset + 8 <= size) {
        uchar chunk[24];
        if (!file.seek(offset) || file.read(reinterpret_cast<char*>(chunk), 8) != 8)
            return -1;
        const std::uint32_t length = le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16 || file.read(reinterpret_cast<char*>(chunk + 8), 16) != 16)
                return -1;
            const double channels = le16(chunk + 10);
            const double rate = le32(chunk + 12);
            const double bits = le16(chunk + 22);
            bytesPerSecond = channels * rate * std::ceil(bits / 8);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (bytesPerSecond <= 0)
                return -1;
            const qint64 there = size - offset - 8;
            const qint64 data = length == 0xFFFFFFFFu ? there : std::min<qint64>(length, there);
            return double(data) / bytesPerSecond;
        }
        offset += 8 + qint64(length) + (length & 1);
    }
    return -1;
}

// Layer III frame headers from the end of an ID3v2 tag, each found by the length of the one
// before; frames stop at the first bytes that are none (an ID3v1 tag, the end of a cut file).
double mp3Seconds(QFile& file) {
    constexpr int kBitrates1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    constexpr int kBitrates2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    constexpr int kRates[] = {44100, 48000, 32000};
    const std::optional<Id3v2Header> tag = readId3v2Header(file, 0);
    qint64 offset = tag ? tag->totalSize() : 0;
    const qint64 size = file.size();
    // Mapped, the headers are read where they are without copying the frames between them.
    uchar* bytes = size > 0 ? file.map(0, size) : nullptr;
    if (!bytes)
        return -1;
    double seconds = 0;
    std::int64_t frames = 0;
    while (offset + 4 <= size) {
        const uchar* p = bytes + offset;
        if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0 || ((p[1] >> 1) & 3) != 1)
            break;
        const int version = (p[1] >> 3) & 3; // 0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1
        const int bitrateIndex = p[2] >> 4;
        const int rateIndex = (p[2] >> 2) & 3;
        if (version == 1 || rateIndex == 3 || bitrateIndex == 0 || bitrateIndex == 15)
            break;
        const bool mpeg1 = version == 3;
        const int rate = kRates[rateIndex] / (mpeg1 ? 1 : version == 2 ? 2 : 4);
        const int bitrate = (mpeg1 ? kBitrates1 : kBitrates2)[bitrateIndex] * 1000;
        const qint64 frameSize = (mpeg1 ? 144 : 72) * bitrate / rate + ((p[2] >> 1) & 1);
        if (offset + frameSize > size)
            break; // the last frame was cut off
        seconds += (mpeg1 ? 1152.0 : 576.0) / rate;
        ++frames;
        offset += frameSize;
    }
    file.unmap(bytes);
    return frames > 0 ? seconds : -1;
}

} // namespace

QString nextNumberedName(const QString& name, int& number) {
    QString stem = name;
    QString extension;
    const qsizetype dot = stem.lastIndexOf(u'.');
    if (dot > 0) {
        extension = stem.mid(dot);
        stem.truncate(dot);
    }
    static const QRegularExpression counted(QStringLiteral("^(.+) \\(([1-9][0-9]{0,2})\\)$"));
    const QRegularExpressionMatch match = counted.match(stem);
    if (match.hasMatch()) {
        stem = match.captured(1);
        if (number == 0)
            number = match.captured(2).toInt();
    }
    number = std::max(number, 1) + 1;
    return fitName(stem, QStringLiteral(" (%1)").arg(number) + extension);
}

double InputSeconds(const QString& path) {
    // Fragmented files keep their length in the fragments, where the metadata does not tell.
    if (TFile::fileType(path) != TFile::kAac && !HasMovieFragments(path)) {
        thread_local TMp4Tag mp4;
        mp4.setFileName(path);
        const double seconds = mp4.Valid() ? mp4.DurationInSeconds() : -1;
        mp4.setFileName(QString());
        if (seconds > 0)
            return seconds;
    }
    return AudioLengthSeconds(path);
}

double OutputSeconds(const QString& path, OutputFormat format) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return format == OutputFormat::Wav ? wavSeconds(file) : mp3Seconds(file);
}

OutputState CheckOutput(const QString& path, OutputFormat format,
                        const std::function<double()>& inputSeconds) {
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info {};
    if (::stat(encoded.constData(), &info) != 0)
        return OutputState::Missing; // nothing, or a link to nothing
    if (S_ISDIR(info.st_mode))
        return OutputState::Folder;
    if (!S_ISREG(info.st_mode))
        return OutputState::NotRegular;
    if (info.st_size == 0)
        return OutputState::Missing;
    const double input = inputSeconds ? inputSeconds() : -1;
    if (input < 0)
        return OutputState::Whole;
    const double output = OutputSeconds(path, format);
    return output >= 0 && std::abs(output - input) <= kWholeToleranceSeconds ? OutputState::Whole
                                                                             : OutputState::Cut;
}
