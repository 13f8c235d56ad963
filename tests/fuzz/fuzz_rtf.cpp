// Feeds any bytes to the RTF reader and its HTML output.
#include "update/rtf_reader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const update::RtfDocument document = update::readRtf(bytes);
    (void)update::rtfDocumentToHtml(document);
    return 0;
}
