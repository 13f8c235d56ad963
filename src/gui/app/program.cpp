#include "app/program.h"

#include "app/main_window.h"
#include "app/program_icon.h"
#include "app/program_info.h"
#include "app/signal_closer.h"
#include "app/window_parts.h"
#include "platform/desktop_entry.h"

#include <QApplication>

#include <memory>

int runProgram(int argc, char* argv[]) {
    if (const std::optional<int> answered = answerInfoOption(argc, argv))
        return *answered;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quenby"));
    QGuiApplication::setDesktopFileName(platform::kDesktopFileId);
    QApplication::setWindowIcon(programIcon());

    auto window = std::make_unique<Tfm>();
    if (!window->startedUp())
        return 1;
    attachOptionsAndPreview(*window);
    // The window reads the live options from the dialog attached here; the about box and the
    // finish dialog belong to the window. Then the stored language is applied.
    window->SetLanguage(window->FLanguage);
    SignalCloser closer(window.get());
    window->show();
    const int result = QApplication::exec();
    // The settings are written while a second Ctrl+C still only asks to close.
    window.reset();
    return result;
}
