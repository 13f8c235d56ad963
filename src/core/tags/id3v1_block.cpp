/*
 * Cuts an ID3v1 block into its fixed-position fields and converts the texts from the legacy code
 * page.
 */
#include "core/tags/id3v1_block.h"

#include "core/tags/tag_text.h"
#include "core/util/codepage.h"

#include <QByteArray>

std::optional<Id3v1Block> parseId3v1Block(QByteArrayView bytes) {
    if (bytes.size() != Id3v1Block::kSize || !bytes.startsWith("TAG"))
        return std::nullopt;
    auto field = [&](int from, int count) {
        return codepage::fromLegacy(
            tagtext::trimTrailingBlanksAndZeros(bytes.sliced(from, count).toByteArray()));
    };
    Id3v1Block block;
    block.title = field(3, 30);
    block.artist = field(33, 30);
    block.album = field(63, 30);
    block.year = field(93, 4);
    block.genre = std::uint8_t(bytes[127]);
    // A zero at 125 before a non-zero 126 means ID3v1.1, so the comment ends at 97 + 28 = 125.
    // Otherwise both bytes belong to the comment.
    if (bytes[125] == '\0' && bytes[126] != '\0') {
        block.track = std::uint8_t(bytes[126]);
        block.comment = field(97, 28);
    } else {
        block.comment = field(97, 30);
    }
    return block;
}
