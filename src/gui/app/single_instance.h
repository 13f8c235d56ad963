#pragma once

// One window per desktop session. The first start of the window owns the name
// io.github.quenby.Quenby on the session bus (the program's desktop id) and serves the object
// /io/github/quenby/Quenby; a later start hands its arguments to that window with the method
// Open of the interface io.github.quenby.Quenby.Window and ends. The bus's name registration
// decides which of two starts at the same moment is the first.
//
// Without a session bus, or when the window that owns the name does not answer within a second
// (it hangs, or it is just ending), the later start is a window of its own, as if alone.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace single_instance {

inline const QString kServiceName = QStringLiteral("io.github.quenby.Quenby");
inline const QString kObjectPath = QStringLiteral("/io/github/quenby/Quenby");
inline const QString kInterface = QStringLiteral("io.github.quenby.Quenby.Window");
// How long a later start waits for the first window's answer.
constexpr int kAnswerTimeoutMs = 1000;

// The program's arguments with every file made absolute against this process's current folder,
// so the first window, which runs elsewhere, finds the same files. "/convert FORMAT" stays.
QStringList absoluteArguments(const QStringList& arguments);

} // namespace single_instance

class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.github.quenby.Quenby.Window")
public:
    enum class Role {
        First,      // owns the name and takes the arguments of later starts
        HandedOver, // the first window took the arguments; this start ends
        Alone,      // no bus, or no answer: a window of its own
    };

    explicit SingleInstance(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    // Becomes the first window, or hands `arguments` (already absolute) to it.
    Role start(const QStringList& arguments);
    Role role() const { return role_; }

    // Gives up the name, so that starts from now on make a window of their own rather than
    // hand their files to a window that is closing.
    void stop();

    // Receives the arguments of every later start, in the order they came; arguments that came
    // before a receiver was set are given to it at once.
    void setReceiver(std::function<void(const QStringList& arguments)> receiver);

public Q_SLOTS:
    // Called over the bus by a later start. Answers at once; the window takes the arguments
    // after the answer, so adding many files never keeps the caller waiting.
    Q_SCRIPTABLE void Open(const QStringList& arguments);

private:
    bool claimName();
    bool handOver(const QStringList& arguments);
    void deliver();

    QDBusConnection bus_;
    Role role_ = Role::Alone;
    bool objectRegistered_ = false;
    bool nameOwned_ = false;
    bool delivering_ = false;
    std::function<void(const QStringList&)> receiver_;
    QList<QStringList> pending_;
};
