#pragma once

#include <QByteArray>

#include <cstdint>

// The pieces of an ID3v2.3 tag that every writer of one builds the same way.
namespace id3v2 {

inline QByteArray be32(std::uint32_t v) {
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(bytes, 4);
}

// The 10-byte ID3v2.3 header for a body of `size` bytes (frames and padding).
inline QByteArray tagHeader(qint64 size) {
    QByteArray h("ID3\x03\x00\x00", 6);
    h.append(char((size >> 21) & 0x7F));
    h.append(char((size >> 14) & 0x7F));
    h.append(char((size >> 7) & 0x7F));
    h.append(char(size & 0x7F));
    return h;
}

// One frame: its four-letter id, the size of `data`, no flags, then the data.
inline void appendFrame(QByteArray& out, const char* id, const QByteArray& data) {
    out.append(id, 4);
    out.append(be32(std::uint32_t(data.size())));
    out.append('\0');
    out.append('\0');
    out.append(data);
}

} // namespace id3v2
