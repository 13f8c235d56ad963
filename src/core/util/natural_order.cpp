/*
 * Compares two strings in one pass, with an index into each because equal numbers may differ in
 * their count of leading zeros. A difference in number or letter returns at once. One of case or
 * leading zeros is only remembered, and decides if both strings end together.
 */
#include "core/util/natural_order.h"

namespace {

// ASCII digits only; those of other scripts compare as ordinary characters.
bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

int sign(bool less) {
    return less ? -1 : 1;
}

} // namespace

int naturalCompare(QStringView a, QStringView b) {
    // The first difference that only case or leading zeros make; it decides when nothing else
    // does.
    int tie = 0;
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const QChar ca = a[i];
        const QChar cb = b[j];
        if (isDigit(ca) && isDigit(cb)) {
            // Numbers compare by value: by their length without leading zeros, then digit by
            // digit, so any length works without overflow.
            const qsizetype startA = i;
            const qsizetype startB = j;
            while (i < a.size() && a[i] == u'0')
                ++i;
            while (j < b.size() && b[j] == u'0')
                ++j;
            qsizetype endA = i;
            qsizetype endB = j;
            while (endA < a.size() && isDigit(a[endA]))
                ++endA;
            while (endB < b.size() && isDigit(b[endB]))
                ++endB;
            // "2" against "10" is one digit against two, so 2 sorts first.
            if (endA - i != endB - j)
                return sign(endA - i < endB - j);
            for (qsizetype k = 0; k < endA - i; ++k) {
                if (a[i + k] != b[j + k])
                    return sign(a[i + k] < b[j + k]);
            }
            const qsizetype zerosA = i - startA;
            const qsizetype zerosB = j - startB;
            // More zeros sort first: "02" comes before "2" if nothing else differs.
            if (tie == 0 && zerosA != zerosB)
                tie = sign(zerosA > zerosB);
            i = endA;
            j = endB;
            continue;
        }
        if (ca == u'/' || cb == u'/') {
            if (ca != cb)
                return sign(ca == u'/');
        } else {
            const char16_t fa = ca.toCaseFolded().unicode();
            const char16_t fb = cb.toCaseFolded().unicode();
            if (fa != fb)
                return sign(fa < fb);
            if (tie == 0 && ca != cb)
                tie = sign(ca < cb);
        }
        ++i;
        ++j;
    }
    // One string ran out: the shorter sorts first whatever the tie says, so "a" comes before "Ab".
    if (i < a.size() || j < b.size())
        return sign(i == a.size());
    return tie;
}
