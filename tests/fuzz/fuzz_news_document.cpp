// The news document reader on any bytes, and the texts of what it found.
#include "update/news_document.h"
#include "update/news_page.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto items = update::readNewsDocument(bytes)) {
        for (const auto& item : *items) {
            (void)item->Headline.textFor(QStringLiteral("german"));
            (void)update::resolveUserNameBlocks(item->MessageURL.textFor(QString()),
                                                QStringLiteral("name"));
        }
    }
    // The same bytes as a page: its text and its user-name blocks.
    (void)update::resolveUserNameBlocks(update::decodeNewsPage(bytes),
                                        QStringLiteral("%username%"));
    return 0;
}
