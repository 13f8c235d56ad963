#pragma once

// Dates of the update check as day numbers: days since 30 December 1899, the fraction being the
// local time of day. Stored as 8-byte little-endian IEEE 754 doubles.

#include <QByteArray>
#include <QDateTime>

#include <functional>
#include <optional>

namespace update {

// The present moment as a day number; tests give the component a clock of their own.
using Clock = std::function<double()>;
double systemNow();

double toDayNumber(const QDateTime& moment);
QDateTime fromDayNumber(double day);

// The whole-day part (the date without its time of day).
double datePart(double day);

QByteArray dayNumberToBytes(double day);
// A stored date is outside input: anything but 8 bytes holding a finite day number between the
// years 1 and 9999 counts as missing.
std::optional<double> dayNumberFromBytes(const QByteArray& bytes);

} // namespace update
