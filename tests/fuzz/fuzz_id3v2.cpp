// The ID3v2 reader on any bytes; the first byte chooses between an MP3 and a RIFF (.WAV) file.
#include "core/tags/mp3tag2.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    Tmp3Tag2 tag;
    tag.ReadTagFrom(buffer, (data[0] & 1) != 0);
    for (int i = 0; i < tag.ImagesCount(); ++i)
        tag.GetMIME(i);
    return 0;
}
