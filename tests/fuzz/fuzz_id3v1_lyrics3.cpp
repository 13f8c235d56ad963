// The ID3v1 and Lyrics3 reader on any bytes.
#include "tags/mp3TagDescript.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TMP3TagDescript tag;
    tag.ReadTagFrom(buffer);
    return 0;
}
