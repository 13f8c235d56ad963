/*
 * Reads an APE tag backwards from its end: the footer gives version, size and item count, and the
 * size leads back to the first item. Each item is then walked as value size, flags, zero-ended key
 * and value, and a value with a known key goes into the slot of the same index. The walk relies on
 * the device position that each read leaves behind, so the reads must stay in this order. An early
 * return hands back what was collected so far, with footerRead, isApe and itemsRead telling how
 * far it got.
 */
#include "core/tags/ape_tag.h"

#include "core/tags/byte_cursor.h"
#include "core/tags/device_read.h"
#include "core/tags/tag_text.h"
#include "core/util/codepage.h"

namespace {

// The index here is also the index into ApeTag::values, so both orders must change together.
const char* const kApeKeys[ApeTag::kKeyCount] = {
    "Title",    "Artist",     "Album", "Track",     "Year",   "Genre", "Comment", "Copyright",
    "Composer", "OrigArtist", "URL",   "EncodedBy", "Lyrics", "BPM",   "ENSEMBLE"};
constexpr int kFooterSize = 32;
// Only the remainder of a value's size below this is read; the walk still steps over the whole
// value.
constexpr qint64 kApeValueBuffer = 100000;

// APE version 2 text: one- to four-byte sequences; decoding ends, keeping what came before, at
// a sequence cut off by the end or broken by a byte that does not continue it.
QString decodeApeUtf8(const QByteArray& bytes) {
    QString out;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const std::uint8_t lead = std::uint8_t(bytes[i]);
        int follow = 0;
        char32_t value = lead;
        if (lead < 0x80) {
            follow = 0;
        } else if ((lead & 0xE0) == 0xC0) {
            follow = 1;
            value = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            follow = 2;
            value = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            follow = 3;
            value = lead & 0x07;
        } else {
            break;
        }
        // The last continuation byte must lie inside the array: a three-byte lead at size - 2
        // gives i + 2 == size and stops.
        if (i + follow >= bytes.size() && follow > 0)
            break;
        bool broken = false;
        for (int k = 1; k <= follow; ++k) {
            const std::uint8_t next = std::uint8_t(bytes[i + k]);
            if ((next & 0xC0) != 0x80) {
                broken = true;
                break;
            }
            // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 =
            // 0xE9.
            value = (value << 6) | (next & 0x3F);
        }
        if (broken || value > 0x10FFFF)
            break;
        out.append(QString::fromUcs4(&value, 1));
        i += 1 + follow;
    }
    return out;
}

} // namespace

ApeTag readApeTag(QIODevice& device, qint64 tagEnd) {
    ApeTag tag;
    tag.footerRead = readAt(device, tagEnd - kFooterSize, kFooterSize, tag.footer);
    if (!tag.footerRead || !tag.footer.startsWith("APETAGEX"))
        return tag;
    tag.isApe = true;

    ByteCursor cursor(tag.footer);
    cursor.skip(8);
    tag.version = int(cursor.le32());
    tag.size = int(cursor.le32());
    const std::uint32_t items = cursor.le32();

    // The size counts items and footer: with tagEnd 1000 and size 232 the items start at 768. The
    // cast undoes the sign a size of 2^31 or more gets as an int.
    qint64 pos = tagEnd - qint64(std::uint32_t(tag.size));
    for (std::uint32_t item = 0; item < items; ++item) {
        QByteArray header;
        if (!readAt(device, pos, 8, header))
            return tag;
        ByteCursor itemCursor(header);
        const qint64 valueSize = itemCursor.le32();
        QByteArray key;
        char c = 0;
        for (;;) {
            if (!device.getChar(&c))
                return tag;
            if (c == '\0')
                break;
            key.append(c);
        }
        const qint64 valueStart = device.pos();
        const QByteArray value = tagtext::trimControls(device.read(valueSize % kApeValueBuffer));
        key = tagtext::trimControls(key);
        for (std::size_t slot = 0; slot < ApeTag::kKeyCount; ++slot) {
            if (key.compare(kApeKeys[slot], Qt::CaseInsensitive) == 0)
                tag.values[slot] =
                    tag.version > 1000 ? decodeApeUtf8(value) : codepage::fromLegacy(value);
        }
        // Counted from the value's start, because the read above may have taken fewer bytes.
        pos = valueStart + valueSize;
    }
    tag.itemsRead = true;
    return tag;
}
