// The ADTS frame counter on any bytes, a leading ID3v2 tag included.
#include "core/audio/adts_scan.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const audio::AdtsCount count = audio::countAdtsFrames(buffer);
    // The count cannot claim more frames than seven-byte headers fit in the input.
    if (count.frames * 7 > qint64(size))
        __builtin_trap();
    (void)count.samples(1024);
    return 0;
}
