/*
 * Fills printf-like format texts without trusting them to match their values. formatText copies
 * plain text and hands each '%' to parsePlaceholder, then passes what was parsed to render with
 * the value it selects. Either helper returns nothing to say that the text must stay as written.
 */
#include "core/i18n/lang_texts.h"

#include <QVariant>

#include <optional>

namespace i18n {

namespace {

// Widths and precisions beyond this are not taken as numbers, so "%999999999d" cannot ask
// for a gigabyte of padding; such a placeholder stays as text.
constexpr int kMaxFieldWidth = 1024;

// One parsed placeholder. A width of 0 pads nothing, while a missing precision differs from 0:
// "%.0f" shows no decimals, "%f" shows two.
struct Placeholder {
    std::optional<int> index;
    bool leftJustify = false;
    int width = 0;
    std::optional<int> precision;
    QChar type;
    qsizetype end = 0; // one past the type letter
};

// Reads a run of decimal digits at `pos`; nothing when there are none or it is too large.
std::optional<int> readNumber(const QString& format, qsizetype& pos) {
    const qsizetype start = pos;
    int value = 0;
    // isDigit() also accepts the digits of other scripts, for which subtracting '0' would give
    // nonsense.
    while (pos < format.size() && format[pos].isDigit() && format[pos].unicode() < 128) {
        value = value * 10 + (format[pos].unicode() - '0');
        // Checked at each digit, so the value cannot overflow. On this exit `pos` stays inside the
        // number; the caller must give up or rewind.
        if (value > kMaxFieldWidth)
            return std::nullopt;
        ++pos;
    }
    if (pos == start)
        return std::nullopt;
    return value;
}

// Parses "%[index:][-][width][.precision]type" whose '%' is at `start`.
std::optional<Placeholder> parsePlaceholder(const QString& format, qsizetype start) {
    Placeholder p;
    qsizetype pos = start + 1;
    const qsizetype numberStart = pos;
    std::optional<int> number = readNumber(format, pos);
    if (number && pos < format.size() && format[pos] == u':') {
        p.index = number;
        ++pos;
    } else {
        // Without a colon the number was no index: the 8 of "%8d" is read again below as the
        // width.
        pos = numberStart;
    }
    if (pos < format.size() && format[pos] == u'-') {
        p.leftJustify = true;
        ++pos;
    }
    if (pos < format.size() && format[pos].isDigit()) {
        const std::optional<int> width = readNumber(format, pos);
        if (!width)
            return std::nullopt;
        p.width = *width;
    }
    if (pos < format.size() && format[pos] == u'.') {
        ++pos;
        p.precision = readNumber(format, pos);
        if (!p.precision)
            return std::nullopt;
    }
    if (pos >= format.size())
        return std::nullopt;
    const QChar type = format[pos].toLower();
    if (type != u'd' && type != u'u' && type != u's' && type != u'x' && type != u'f')
        return std::nullopt;
    p.type = format[pos];
    p.end = pos + 1;
    return p;
}

// Precision means the longest text for s, the decimals for f and the fewest digits for the integer
// types. Nothing is returned when a number is needed and the value does not convert to one.
std::optional<QString> render(const Placeholder& p, const QVariant& value) {
    QString text;
    const QChar type = p.type.toLower();
    if (type == u's') {
        text = value.toString();
        if (p.precision)
            text.truncate(*p.precision);
    } else if (type == u'f') {
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok)
            return std::nullopt;
        text = QString::number(number, 'f', p.precision.value_or(2));
    } else {
        bool ok = false;
        const qlonglong number = value.toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        // Only d shows a minus; -1 under x becomes sixteen F digits. The magnitude is negated as
        // unsigned because that of the lowest qlonglong has no signed counterpart.
        const bool negative = number < 0 && type == u'd';
        const qulonglong magnitude =
            negative ? 0 - static_cast<qulonglong>(number) : static_cast<qulonglong>(number);
        // Hexadecimal digits are capitals, in either letter case of the placeholder.
        QString digits = QString::number(magnitude, type == u'x' ? 16 : 10).toUpper();
        // The zeros go in before the sign, so "%.2d" turns -5 into "-05".
        if (p.precision && digits.size() < *p.precision)
            digits = QString(*p.precision - digits.size(), u'0') + digits;
        text = negative ? u'-' + digits : digits;
    }
    // Width is a minimum and never cuts: "%5d" puts three blanks before 42, and "%-5d" puts them
    // after it.
    if (text.size() < p.width) {
        const QString padding(p.width - text.size(), u' ');
        text = p.leftJustify ? text + padding : padding + text;
    }
    return text;
}

} // namespace

QString formatText(const QString& format, const QVariantList& values) {
    QString result;
    result.reserve(format.size());
    qsizetype next = 0; // the value the next placeholder without an index takes
    qsizetype pos = 0;
    while (pos < format.size()) {
        const qsizetype percent = format.indexOf(u'%', pos);
        if (percent < 0) {
            result += QStringView(format).mid(pos);
            break;
        }
        result += QStringView(format).mid(pos, percent - pos);
        if (percent + 1 < format.size() && format[percent + 1] == u'%') {
            result += u'%';
            pos = percent + 2;
            continue;
        }
        const std::optional<Placeholder> p = parsePlaceholder(format, percent);
        if (!p) {
            // Only the '%' is consumed and no value is used up, so "50% of %d" keeps its first
            // sign and still fills the second.
            result += u'%';
            pos = percent + 1;
            continue;
        }
        const qsizetype index = p->index ? *p->index : next;
        // An index also moves the count on: after "%1:s" a plain "%s" takes value 2. This happens
        // even when the value is missing or does not convert.
        next = index + 1;
        const std::optional<QString> text =
            index < values.size() ? render(*p, values[index]) : std::nullopt;
        result += text ? *text : QStringView(format).mid(percent, p->end - percent).toString();
        pos = p->end;
    }
    return result;
}

} // namespace i18n
