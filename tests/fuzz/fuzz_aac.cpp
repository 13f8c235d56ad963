// The raw AAC analysis with its ID3v1 and APE steps on any bytes.
#include "core/tags/raw_aac_analysis.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    RawAacAnalysis aac;
    aac.analyse(buffer);
    return 0;
}
