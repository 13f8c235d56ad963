/*
 * Sends the progress to docks as D-Bus signals on the session bus. SetTaskbarValue works out the
 * fraction and keeps it in lastProgress; SetTaskbarState decides whether it is seen and sends the
 * kept fraction along. A run that starts at zero therefore needs the state set after the value,
 * because a zero value hides the progress.
 */
#include "gui/progress/taskbar_progress.h"

#include "core/platform/desktop_entry.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

#include <optional>

namespace {

const QString kInterface = QStringLiteral("com.canonical.Unity.LauncherEntry");
const QString kObjectPath = QStringLiteral("/io/github/quenby/Quenby");

// The session bus, looked for once: a desktop without one gets no task bar progress.
std::optional<QDBusConnection>& taskbarList() {
    // A failed connection is remembered as well, so the bus is not tried again later in the
    // process.
    static std::optional<QDBusConnection> bus = []() -> std::optional<QDBusConnection> {
        QDBusConnection connection = QDBusConnection::sessionBus();
        if (!connection.isConnected())
            return std::nullopt;
        return connection;
    }();
    return bus;
}

double lastProgress = 0.0;

void sendUpdate(const QVariantMap& properties) {
    auto& bus = taskbarList();
    if (!bus)
        return;
    QDBusMessage signal =
        QDBusMessage::createSignal(kObjectPath, kInterface, QStringLiteral("Update"));
    signal << QStringLiteral("application://%1.desktop").arg(platform::kDesktopFileId)
           << properties;
    bus->send(signal);
}

} // namespace

void SetTaskbarState(std::uint8_t index) {
    // Docks know only a visible fraction: normal and paused show it, the others hide it.
    const bool visible = index == 2 || index == 4;
    QVariantMap properties{{QStringLiteral("progress-visible"), visible}};
    if (visible)
        properties.insert(QStringLiteral("progress"), lastProgress);
    sendUpdate(properties);
}

void SetTaskbarValue(std::uint64_t total, std::uint64_t completed) {
    // Leaving here on a zero total also keeps the division below from dividing by zero.
    if (completed == 0 || total == 0) {
        lastProgress = 0.0;
        SetTaskbarState(0);
        return;
    }
    // 25 of 100 gives 0.25; a count beyond the total stays at 1.0.
    lastProgress = completed >= total ? 1.0 : double(completed) / double(total);
    // This shows the progress again even if the last state had hidden it.
    sendUpdate(
        {{QStringLiteral("progress"), lastProgress}, {QStringLiteral("progress-visible"), true}});
}
