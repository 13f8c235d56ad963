#pragma once

#include <QByteArray>
#include <QIODevice>

// Reads exactly `count` bytes at `offset` of a device; false (and `out` shorter) when the device
// holds fewer, the offset lies outside it, or it cannot seek.
inline bool readAt(QIODevice& device, qint64 offset, qint64 count, QByteArray& out) {
    if (offset < 0 || offset > device.size() || !device.seek(offset))
        return false;
    out = device.read(count);
    return out.size() == count;
}
