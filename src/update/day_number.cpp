/*
 * Converts between local date and time, day numbers and their stored bytes. The whole part of a
 * number selects the date and the size of its fraction the time of day, on both sides of the
 * epoch.
 */
#include "update/day_number.h"

#include <QtEndian>

#include <cmath>
#include <cstring>

namespace update {

namespace {

const QDate kEpoch(1899, 12, 30);
// The range includes the first day and excludes the end day.
constexpr double kFirstDay = -693593.0; // 1 January 0001
constexpr double kEndDay = 2958466.0;   // 1 January 10000
constexpr double kMsPerDay = 86400000.0;

} // namespace

double systemNow() {
    return toDayNumber(QDateTime::currentDateTime());
}

double toDayNumber(const QDateTime& moment) {
    const QDateTime local = moment.toLocalTime();
    const double days = static_cast<double>(kEpoch.daysTo(local.date()));
    const double fraction = local.time().msecsSinceStartOfDay() / kMsPerDay;
    // Before the epoch the fraction still counts forward from the date's midnight, as the
    // day numbers of the stored values always have: -1.25 is 29 December 1899, 06:00.
    return days >= 0 ? days + fraction : days - fraction;
}

// A number outside the range gives an invalid QDateTime. For -1.25 the whole part is -1 and the
// fraction 0.25, so 21600000 ms are added to midnight of 29 December 1899, giving 06:00.
QDateTime fromDayNumber(double day) {
    if (!std::isfinite(day) || day < kFirstDay || day >= kEndDay)
        return {};
    const double whole = std::trunc(day);
    const double fraction = std::fabs(day - whole);
    const QDate date = kEpoch.addDays(static_cast<qint64>(whole));
    const int ms = static_cast<int>(std::llround(fraction * kMsPerDay));
    return QDateTime(date, QTime(0, 0)).addMSecs(ms);
}

// Truncation goes towards zero, as the format needs: -1.25 belongs to day -1, where rounding down
// would give -2.
double datePart(double day) {
    return std::trunc(day);
}

QByteArray dayNumberToBytes(double day) {
    QByteArray bytes(8, '\0');
    qToLittleEndian(day, bytes.data());
    return bytes;
}

std::optional<double> dayNumberFromBytes(const QByteArray& bytes) {
    if (bytes.size() != 8)
        return std::nullopt;
    const double day = qFromLittleEndian<double>(bytes.constData());
    if (!std::isfinite(day) || day < kFirstDay || day >= kEndDay)
        return std::nullopt;
    return day;
}

} // namespace update
