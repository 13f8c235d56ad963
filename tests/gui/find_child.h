#pragma once

// Finds a window's control by its object name, the way the desktop tests and a user's tools
// know it, not through the window's members. A name that is missing, or that two objects of the
// type share, fails the test where it was looked up, with the name in the message. Without a
// name, the one object of the type (the conversion run, the folder add).

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTest>

#include <source_location>
#include <stdexcept>

struct MissingChild : std::runtime_error {
    using std::runtime_error::runtime_error;
};

template <typename T>
T* child(const QObject& parent, const QString& name = {},
         const std::source_location where = std::source_location::current()) {
    const QList<T*> found =
        name.isEmpty() ? parent.findChildren<T*>() : parent.findChildren<T*>(name);
    if (found.size() == 1)
        return found.first();
    const QByteArray message =
        QStringLiteral("%1 %2 of %3 \"%4\" (%5)")
            .arg(found.isEmpty() ? QStringLiteral("no") : QString::number(found.size()),
                 QString::fromLatin1(T::staticMetaObject.className()),
                 QString::fromLatin1(parent.metaObject()->className()), parent.objectName(),
                 name.isEmpty() ? QStringLiteral("any name") : QStringLiteral("named ") + name)
            .toUtf8();
    QTest::qFail(message.constData(), where.file_name(), int(where.line()));
    // The failure is recorded above; the exception ends the test program there rather than let
    // the test go on with nothing.
    throw MissingChild(message.toStdString());
}
