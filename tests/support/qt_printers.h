/*
 * GoogleTest finds these overloads by argument-dependent lookup, so they share the global
 * namespace with Qt's types.
 */
#pragma once

// Readable GoogleTest failure messages for Qt values.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// An empty list prints as [""], the same as one empty string.
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '[' << list.join("\", \"").prepend('"').append('"').toStdString() << ']';
}
