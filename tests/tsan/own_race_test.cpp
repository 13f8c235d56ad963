// Races of our own, made on purpose: a worker thread and a queued slot on the main thread write
// the same plain member (a number, or with "text" a string) without any synchronisation.
// ThreadSanitizer must report them under the suppressions the other tests run with, so that
// those suppressions, meant for Qt's own insides, can never hide a race between our workers and
// our queued slots. The tests are registered as ones that must fail.

#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdio>
#include <thread>

namespace {

class Receiver : public QObject {
public:
    bool onText = false;
    int count = 0;
    QString text;

    void write(int value) {
        if (onText)
            text = QString::number(value);
        else
            count = value;
    }
    // Runs on the main thread, queued there by the worker.
    void fromQueue() { write(1); }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Receiver receiver;
    receiver.onText = app.arguments().contains(QStringLiteral("text"));
    std::thread worker([&receiver] {
        QMetaObject::invokeMethod(&receiver, &Receiver::fromQueue, Qt::QueuedConnection);
        // After the post, so that nothing the queue does can order this write before the slot's.
        receiver.write(2);
    });
    QTimer::singleShot(200, &app, &QCoreApplication::quit);
    app.exec();
    worker.join();
    std::printf("%d %s\n", receiver.count, qPrintable(receiver.text));
    return 0;
}
