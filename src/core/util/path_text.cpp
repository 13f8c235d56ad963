/*
 * Tells whether a file name's bytes are valid UTF-8 and makes readable text of names that are not.
 * Both checks rest on a round trip: valid bytes decode to text that encodes back to the same
 * bytes. escapeInvalidUtf8 does this sequence by sequence, isUtf8Name for the whole name.
 */
#include "core/util/path_text.h"

#include <cstdint>

namespace {

// Bytes in a valid UTF-8 sequence starting at `at`; 0 when none starts there.
qsizetype validSequenceLength(const QByteArray& bytes, qsizetype at) {
    const auto lead = std::uint8_t(bytes[at]);
    qsizetype length = 0;
    if (lead < 0x80)
        return 1;
    // C0 and C1 could only start overlong forms, F5 and up lie past U+10FFFF, and 80 to BF never
    // start a sequence.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    else
        return 0;
    if (at + length > bytes.size())
        return 0;
    for (qsizetype k = 1; k < length; ++k) {
        if ((std::uint8_t(bytes[at + k]) & 0xC0) != 0x80)
            return 0;
    }
    // Overlong forms, surrogates and code points past U+10FFFF do not survive the round trip.
    const QByteArray sequence = bytes.mid(at, length);
    return QString::fromUtf8(sequence).toUtf8() == sequence ? length : 0;
}

} // namespace

QString escapeInvalidUtf8(const QByteArray& bytes) {
    QString text;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const qsizetype length = validSequenceLength(bytes, i);
        // Only one byte is consumed, so a valid character right after it is still found: E9 before
        // ".m4a" becomes \xE9 and the dot stays.
        if (length == 0) {
            text += QStringLiteral("\\x") +
                    QString::number(std::uint8_t(bytes[i]), 16).toUpper().rightJustified(2, u'0');
            ++i;
            continue;
        }
        text += QString::fromUtf8(bytes.mid(i, length));
        i += length;
    }
    return text;
}

bool isUtf8Name(const QByteArray& bytes) {
    // An invalid byte decodes to U+FFFD, which encodes as EF BF BD and so differs.
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

QString notUtf8Reason() {
    return QStringLiteral("its name is not valid UTF-8: rename the file to convert it");
}
