// The ID3v1 and Lyrics3 reader on any bytes.
#include "core/tags/id3v1_lyrics3_tag.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    Id3v1Lyrics3Tag tag;
    tag.ReadTagFrom(buffer);
    return 0;
}
