#pragma once

// The order people expect of file names and paths: "Track 2" before "Track 10", letters without
// regard to case, and a folder's own entries compared name by name ('/' sorts before any other
// character, so "Disc 1/x" comes before "Disc 1 Bonus/x"). It depends on no locale, so a list
// comes out the same on every machine.

#include <QStringView>

// Negative, zero or positive as `a` sorts before, with or after `b`. Zero only for equal
// strings: names that differ in case or in leading zeros alone still get a fixed order.
int naturalCompare(QStringView a, QStringView b);

inline bool naturalLess(QStringView a, QStringView b) {
    return naturalCompare(a, b) < 0;
}
