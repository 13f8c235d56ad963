/*
 * Searches, replaces and converts text, parses numbers strictly, and supplies the music folder and
 * the install ID. Positions count from 1, with 0 for not found; ReplaceAll is built on that search
 * and Utf8ToAnsi on ReplaceAll. The ID is made from the root volume's number and a random one,
 * hashed with MD5 into hex text. The functions keep no state of their own between calls.
 */
#include "core/util/string_utils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <sys/statvfs.h>

namespace {

// "b" in "abcb" from start 3 is found at 4. A start below 1 counts as 1; indexOf's -1 for no match
// becomes 0, the same answer as for an empty pattern or a start past the end.
template <typename Text> int posFrom(const Text& pattern, const Text& text, int start) {
    if (pattern.isEmpty())
        return 0;
    const int from = start < 1 ? 0 : start - 1;
    if (from >= text.size())
        return 0;
    return static_cast<int>(text.indexOf(pattern, from)) + 1;
}

template <typename Text> Text replaceAll(Text text, const Text& pattern, const Text& replacement) {
    if (pattern.isEmpty())
        return text;
    int position = PosFrom(pattern, text, 1);
    while (position > 0) {
        text.replace(position - 1, pattern.size(), replacement);
        // The search resumes behind the inserted text, so a replacement that contains the pattern
        // cannot loop: "a" to "aa" in "bab" gives "baab".
        position = PosFrom(pattern, text, position + static_cast<int>(replacement.size()));
    }
    return text;
}

bool isContinuationByte(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The value one continuation byte adds to a sequence. The lead bytes D0, D1, C5 and E2 take the
// shortcut to the Windows-1251 byte directly; everything else is decoded as UTF-8.
std::uint32_t addContinuation(unsigned char lead, std::uint32_t value, unsigned char next) {
    switch (lead) {
    case 0xD0:
        // D0 90 gives 0x90 + 48 = 0xC0, the Cyrillic capital A; the bits gathered from the lead
        // byte are not used.
        return next + 48u;
    case 0xD1:
        // D1 80 gives 0x80 + 112 = 0xF0; D1 91, the small letter yo, lies outside that run and is
        // 184, or 0xB8.
        return next == 0x91 ? 184u : next + 112u;
    case 0xE2:
        return next + 3u;
    case 0xC5:
        return next + 9u;
    default:
        return (value << 6) + (next & 0x3Fu);
    }
}

} // namespace

QString SecondsToTimeText(int seconds) {
    // 75 gives "01:15" and 3661 gives "01:01:01"; hours appear only from 3600 seconds on.
    if (seconds < 3600)
        return QString::asprintf("%.2d:%.2d", (seconds % 3600) / 60, seconds % 60);
    return QString::asprintf("%.2d:%.2d:%.2d", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
}

int PosFrom(const QString& pattern, const QString& text, int start) {
    return posFrom(pattern, text, start);
}

int PosFrom(const QByteArray& pattern, const QByteArray& text, int start) {
    return posFrom(pattern, text, start);
}

QString ReplaceAll(const QString& text, const QString& pattern, const QString& replacement) {
    return replaceAll(text, pattern, replacement);
}

QByteArray ReplaceAll(const QByteArray& text, const QByteArray& pattern,
                      const QByteArray& replacement) {
    return replaceAll(text, pattern, replacement);
}

QByteArray Utf8ToAnsi(const QByteArray& text) {
    // Punctuation that Windows-1251 lacks or keeps elsewhere, replaced before the byte walk.
    static const struct {
        const char* utf8;
        const char* ansi;
    } kPunctuation[] = {
        {"\xE2\x80\x93", "-"},  {"\xE2\x80\x94", "-"},    {"\xE2\x80\x95", "-"},
        {"\xE2\x80\x97", "_"},  {"\xE2\x80\x98", "'"},    {"\xE2\x80\x99", "'"},
        {"\xE2\x80\x9A", "'"},  {"\xE2\x80\x9C", "\""},   {"\xE2\x80\x9D", "\""},
        {"\xE2\x80\x9E", "\""}, {"\xE2\x84\xA2", "\x99"}, {"\xE2\x82\xAC", "\x88"},
    };
    // Whole sequences are replaced first, because the walk below would map those led by E2 from
    // their last byte alone.
    QByteArray source = text;
    for (const auto& entry : kPunctuation)
        source = ReplaceAll(source, QByteArray(entry.utf8), QByteArray(entry.ansi));

    QByteArray result;
    result.reserve(source.size());
    const auto byteAt = [&source](qsizetype i) { return static_cast<unsigned char>(source[i]); };
    qsizetype i = 0;
    while (i < source.size()) {
        const unsigned char lead = byteAt(i);
        int length = 1;
        std::uint32_t value = lead;
        if (lead >= 0x80) {
            // The highest clear bit below the top two sets the length: bit 5 means two bytes, bit
            // 4 three, bit 3 four. A byte from F8 up keeps length 1 and is copied as it is.
            if ((lead & 0x20) == 0) {
                length = 2;
                value = lead & 0x1Fu;
            } else if ((lead & 0x10) == 0) {
                length = 3;
                value = lead & 0x0Fu;
            } else if ((lead & 0x08) == 0) {
                length = 4;
                value = lead & 0x07u;
            }
        }
        bool complete = true;
        for (int k = 1; k < length; ++k) {
            if (i + k >= source.size() || !isContinuationByte(byteAt(i + k))) {
                complete = false;
                break;
            }
            value = addContinuation(lead, value, byteAt(i + k));
        }
        if (!complete) {
            // A broken sequence: keep its lead byte and look at the next byte afresh.
            result.append(static_cast<char>(lead));
            ++i;
            continue;
        }
        // C3 A9, for example, is (3 << 6) + 0x29 = 0xE9, which fits the one byte kept here.
        result.append(static_cast<char>(value & 0xFFu));
        i += length;
    }
    return result;
}

QString NormalizeFolderPath(const QString& path) {
    // An empty path stays empty; a slash added to it would name the root folder.
    if (path.isEmpty() || path.endsWith(u'/'))
        return path;
    return path + u'/';
}

QString GetMyMusicFolder() {
    // Qt answers ~/Music even when the user has no such folder, and the home folder itself when
    // the user switched the music folder off; neither is a place to put converted files.
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (music.isEmpty())
        return {};
    const QFileInfo info(music);
    if (!info.isDir() || QDir(music) == QDir::home())
        return {};
    return QDir::cleanPath(music);
}

std::uint32_t RootVolumeId() {
    struct statvfs fs {};
    // On failure 0 goes into the ID, which then varies by its random part alone.
    if (statvfs("/", &fs) != 0)
        return 0;
    return static_cast<std::uint32_t>(fs.f_fsid);
}

QString InstallIDFrom(std::uint32_t volumeId, std::uint32_t random) {
    // Unsigned arithmetic wraps modulo 2^32, as the identifier has always been made.
    const std::uint32_t number = random + 100u * volumeId;
    // Hashes the decimal text, not the number's bytes: volume 3 with random 7 gives "307". The
    // result is 32 hex digits.
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::number(number), QCryptographicHash::Md5);
    return QString::fromLatin1(digest.toHex());
}

QString MakeInstallID() {
    // The random part is 0 to 99, so two calls can give different IDs; a caller that needs a
    // lasting one has to keep it.
    return InstallIDFrom(RootVolumeId(), QRandomGenerator::global()->bounded(100u));
}

std::optional<int> parseDecimal(const QString& text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Empty text or a lone sign is no number.
    if (i == text.size())
        return std::nullopt;
    long long value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        // Lets 2147483648 through for "-2147483648", the smallest int; without the minus it is
        // refused after the loop. Stopping here also keeps a long run of digits from overflowing
        // value.
        if (value > 2147483648LL)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > 2147483647LL)
        return std::nullopt;
    return static_cast<int>(value);
}

std::optional<int> parseDigits(QStringView text) {
    // Refuses the leading sign that parseDecimal would accept.
    if (text.isEmpty() || text.front() < u'0' || text.front() > u'9')
        return std::nullopt;
    return parseDecimal(text.toString());
}
