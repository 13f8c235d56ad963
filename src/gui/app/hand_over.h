#pragma once

// What later starts of the program hand over to the running window (gui/app/single_instance.h):
// files are added at once with the drop rules; "/convert FORMAT FILE..." waits, one after the
// other, until the window is idle (no run, no dialog waiting for an answer) and then runs as at
// a first start. Either way the window comes to the front.

#include <QList>
#include <QObject>
#include <QStringList>

class QTimer;
class MainWindow;

class WindowHandOver : public QObject {
    Q_OBJECT
public:
    explicit WindowHandOver(MainWindow& window, QObject* parent = nullptr);

    // Arguments of a later start, files already absolute.
    void take(const QStringList& arguments);

    // Conversions handed over and not yet started.
    qsizetype waitingConversions() const { return waiting_.size(); }

private:
    void startWaitingConversion();

    MainWindow& window_;
    QList<QStringList> waiting_;
    QTimer* poll_ = nullptr;
    bool converting_ = false;
};
