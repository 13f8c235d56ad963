#include "gui/app/single_instance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QTimer>

namespace single_instance {

QStringList absoluteArguments(const QStringList& arguments) {
    // Exactly "/convert": a longer argument is a path on this system.
    const qsizetype firstFile =
        arguments.size() >= 2 && arguments.first() == QLatin1String("/convert") ? 2 : 0;
    QStringList result = arguments.mid(0, firstFile);
    for (qsizetype i = firstFile; i < arguments.size(); ++i)
        result << QFileInfo(arguments.at(i)).absoluteFilePath();
    return result;
}

} // namespace single_instance

using namespace single_instance;

SingleInstance::SingleInstance(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), bus_(bus) {}

SingleInstance::~SingleInstance() {
    stop();
}

SingleInstance::Role SingleInstance::start(const QStringList& arguments) {
    if (!bus_.isConnected() || !bus_.interface())
        return role_ = Role::Alone;
    // The object is there before the name, so a start that finds the name taken can call it.
    objectRegistered_ =
        bus_.registerObject(kObjectPath, this, QDBusConnection::ExportScriptableSlots);
    if (!objectRegistered_)
        return role_ = Role::Alone;
    // The owner may end between our failed claim and our call; then we try once more to be first.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (claimName())
            return role_ = Role::First;
        if (handOver(arguments)) {
            stop();
            return role_ = Role::HandedOver;
        }
        if (bus_.interface()->isServiceRegistered(kServiceName))
            break; // an owner that does not answer
    }
    stop();
    return role_ = Role::Alone;
}

bool SingleInstance::claimName() {
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus_.interface()->registerService(kServiceName, QDBusConnectionInterface::DontQueueService,
                                          QDBusConnectionInterface::DontAllowReplacement);
    nameOwned_ = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    return nameOwned_;
}

bool SingleInstance::handOver(const QStringList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(kServiceName, kObjectPath, kInterface,
                                                       QStringLiteral("Open"));
    call << arguments;
    const QDBusMessage reply = bus_.call(call, QDBus::Block, kAnswerTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void SingleInstance::stop() {
    if (!bus_.isConnected())
        return;
    if (nameOwned_ && bus_.interface())
        bus_.interface()->unregisterService(kServiceName);
    nameOwned_ = false;
    if (objectRegistered_) {
        bus_.unregisterObject(kObjectPath);
        objectRegistered_ = false;
    }
}

void SingleInstance::setReceiver(std::function<void(const QStringList&)> receiver) {
    receiver_ = std::move(receiver);
    deliver();
}

void SingleInstance::Open(const QStringList& arguments) {
    pending_.append(arguments);
    QTimer::singleShot(0, this, &SingleInstance::deliver);
}

void SingleInstance::deliver() {
    // The receiver may pump events while it adds files; a call that comes meanwhile waits for
    // this loop, so the files of each start stay together and in order.
    if (delivering_)
        return;
    delivering_ = true;
    while (receiver_ && !pending_.isEmpty())
        receiver_(pending_.takeFirst());
    delivering_ = false;
}
