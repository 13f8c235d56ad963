#include "gui/app/program.h"

#include "core/platform/desktop_entry.h"
#include "core/platform/program_settings.h"
#include "core/platform/settings_store.h"
#include "core/platform/settings_writer.h"
#include "gui/app/hand_over.h"
#include "gui/app/main_window.h"
#include "gui/app/program_icon.h"
#include "gui/app/program_info.h"
#include "gui/app/signal_closer.h"
#include "gui/app/single_instance.h"
#include "gui/app/window_parts.h"

#include <QApplication>

#include <memory>

int runProgram(int argc, char* argv[]) {
    if (const std::optional<int> answered = answerInfoOption(argc, argv))
        return *answered;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quenby"));
    QGuiApplication::setDesktopFileName(platform::kDesktopFileId);
    QApplication::setWindowIcon(programIcon());

    // One window per desktop session: a later start hands its files (or nothing, which just
    // brings the window to the front) to the running window and ends.
    SingleInstance instance;
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (instance.start(single_instance::absoluteArguments(arguments)) ==
        SingleInstance::Role::HandedOver)
        return 0;
    // A window of its own beside a running one leaves the settings to that one.
    const platform::SettingsWriter settingsWriter(platform::kProgramSettingsKey);
    platform::SettingsStore::setReadOnly(!settingsWriter.isWriter());

    auto window = std::make_unique<MainWindow>();
    if (!window->startedUp())
        return 1;
    attachOptionsAndPreview(*window);
    // The window reads the live options from the dialog attached here; the about box and the
    // finish dialog belong to the window. Then the stored language is applied.
    window->SetLanguage(window->language());
    SignalCloser closer(window.get());
    window->show();
    WindowHandOver handOver(*window);
    instance.setReceiver([&handOver](const QStringList& handed) { handOver.take(handed); });
    const int result = QApplication::exec();
    // From here later starts make a window of their own rather than hand files to this one.
    instance.stop();
    // The settings are written while a second Ctrl+C still only asks to close.
    window.reset();
    return result;
}
