// Races of our own, made on purpose: a worker thread and a queued slot on the main thread write
// the same plain member (a number, or with "text" a string) without any synchronisation; with
// "copy" the worker writes a buffer of ours that the slot copies into a QByteArray, so the read
// is Qt's (its memcpy) and only the write is in our code.
// ThreadSanitizer must report them under the suppressions the other tests run with, so that
// those suppressions, meant for Qt's own insides, can never hide a race between our workers and
// our queued slots. The tests are registered as ones that must fail.

#include <QByteArray>
#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdio>
#include <thread>

namespace {

enum class Mode { Number, Text, Copy };

class Receiver : public QObject {
    Q_OBJECT
public:
    Mode mode = Mode::Number;
    int count = 0;
    QString text;
    char buffer[64] = {};
    QByteArray copied;

    void write(int value) {
        switch (mode) {
        case Mode::Number:
            count = value;
            break;
        case Mode::Text:
            text = QString::number(value);
            break;
        case Mode::Copy:
            for (char& c : buffer)
                c = char('a' + value);
            break;
        }
    }
    // Runs on the main thread, queued there by the worker by its name: a queued functor's slot
    // object is freed by whichever thread lets go of it last, a race of Qt's own that would be
    // reported before ours.
    Q_INVOKABLE void fromQueue() {
        if (mode == Mode::Copy)
            copied = QByteArray(buffer, sizeof buffer);
        else
            write(1);
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Receiver receiver;
    if (app.arguments().contains(QStringLiteral("text")))
        receiver.mode = Mode::Text;
    else if (app.arguments().contains(QStringLiteral("copy")))
        receiver.mode = Mode::Copy;
    std::thread worker([&receiver] {
        QMetaObject::invokeMethod(&receiver, "fromQueue", Qt::QueuedConnection);
        // After the post, so that nothing the queue does can order this write before the slot's.
        receiver.write(2);
    });
    QTimer::singleShot(200, &app, &QCoreApplication::quit);
    app.exec();
    worker.join();
    std::printf("%d %s %s\n", receiver.count, qPrintable(receiver.text),
                receiver.copied.left(1).constData());
    return 0;
}

#include "own_race_test.moc"
