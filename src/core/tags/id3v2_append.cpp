/*
 * Appends frames to an ID3v2.3 tag by finding where its frames end, then either overwriting
 * padding in place or building a new file. The checks on header, body and size come before the
 * first write, so a refusal leaves the file untouched. In the second case the original is only
 * read, until commit puts the new file in its place.
 */
#include "core/tags/id3v2_append.h"

#include "core/tags/id3v2_frame.h"
#include "core/tags/id3v2_header.h"
#include "core/tags/safe_replace.h"

#include <QFile>

namespace {

// Zero bytes left behind the frames of a rewritten tag, so that a later append can go in place.
constexpr qint64 kSpare = 500;
// The ID3v2 header stores the size as four bytes of 7 bits, 28 bits in all.
constexpr qint64 kMaxTagSize = 0x0FFFFFFF;
constexpr int kFrameHeaderSize = 10;
// Flags that change how the body is read: unsynchronisation, extended header.
constexpr std::uint8_t kUnreadableFlags = 0xC0;

// Where the frames of a tag body end and its padding begins; -1 when a frame runs past the body.
qint64 framesEnd(const QByteArray& body) {
    // An ID3v2.3 frame has a plain big-endian size at offset 4, not counting its 10-byte header:
    // length 5 at 0 moves pos to 15. An empty body gives 0.
    qint64 pos = 0;
    while (pos + kFrameHeaderSize <= body.size() && body[pos] != '\0') {
        const auto* size = reinterpret_cast<const unsigned char*>(body.constData() + pos + 4);
        const qint64 length =
            (qint64(size[0]) << 24) | (size[1] << 16) | (size[2] << 8) | qint64(size[3]);
        if (pos + kFrameHeaderSize + length > body.size())
            return -1;
        pos += kFrameHeaderSize + length;
    }
    return pos;
}

bool fail(QString* error, const QString& reason) {
    *error = reason;
    return false;
}

} // namespace

bool AppendId3v2Frames(const QString& path, const QByteArray& frames, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return fail(error, file.errorString());
    const std::optional<Id3v2Header> header = readId3v2Header(file, 0);
    if (header && (header->versionHigh != 3 || (header->flags & kUnreadableFlags) != 0))
        return fail(error, QStringLiteral("its ID3v2 tag is not a plain ID3v2.3 tag"));
    const qint64 bodySize = header ? header->bodySize : 0;
    QByteArray body;
    if (header) {
        file.seek(Id3v2Header::kSize);
        body = file.read(bodySize);
        if (body.size() != bodySize)
            return fail(error, QStringLiteral("its ID3v2 tag is cut short"));
    }
    const qint64 used = framesEnd(body);
    if (used < 0)
        return fail(error, QStringLiteral("its ID3v2 tag is damaged"));

    // The body size stays the same, so the header needs no change. With a body of 1000 and 600
    // used, 400 bytes fit; 401 need a new body of 600 + 401 + 500 = 1501.
    if (header && used + frames.size() <= bodySize) {
        // The padding has room: only the padding changes.
        if (!file.seek(Id3v2Header::kSize + used) || file.write(frames) != frames.size() ||
            !file.flush())
            return fail(error, file.errorString());
        return true;
    }
    const qint64 newBody = used + frames.size() + kSpare;
    if (newBody > kMaxTagSize)
        return fail(error, QStringLiteral("the tag would be too large"));
    SafeReplacement target(path);
    if (!target.open())
        return fail(error, target.errorString());
    QByteArray tag = id3v2::tagHeader(newBody) + body.left(used) + frames;
    tag.append(QByteArray(kSpare, '\0'));
    // The copy starts behind the whole old tag, padding included, or at 0 without one.
    if (target.file().write(tag) != tag.size() || !file.seek(header ? header->totalSize() : 0))
        return fail(error, target.file().errorString());
    QByteArray block;
    while (!(block = file.read(1 << 16)).isEmpty()) {
        if (target.file().write(block) != block.size())
            return fail(error, target.file().errorString());
    }
    // An empty read means the end or an error; this tells them apart before commit.
    if (file.error() != QFileDevice::NoError)
        return fail(error, file.errorString());
    file.close();
    if (!target.commit())
        return fail(error, target.errorString());
    return true;
}
