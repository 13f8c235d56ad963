#include "core/util/hidden_name.h"

#include <QRandomGenerator>

QByteArray hiddenName(const QByteArray& name, const QByteArray& tail) {
    const QByteArray full = '.' + name + '.' + tail;
    return full.size() <= kMaxNameBytes ? full : '.' + tail;
}

QByteArray hiddenRandomName(const QByteArray& name) {
    return hiddenName(name, "quenby-" + randomNamePart());
}

QByteArray randomNamePart() {
    // Base 36 takes up to seven digits for 32 bits; the padding keeps the length fixed.
    return QByteArray::number(QRandomGenerator::global()->generate(), 36).rightJustified(7, '0');
}
