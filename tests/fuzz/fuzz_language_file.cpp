// The language-file reader on any bytes: decoding, line splitting, keys and values.
#include "core/i18n/language_file.h"
#include "core/util/text_file.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    i18n::LangTexts texts;
    i18n::readLanguageText(DecodeTextFile(bytes), texts);
    // Every text read may be a format text; filling it must be safe too.
    for (int key = 0; key <= i18n::kLangTextMaxKey; ++key) {
        if (!texts.text(key).isEmpty())
            i18n::formatText(texts.text(key), {QStringLiteral("a"), 1});
    }
    return 0;
}
