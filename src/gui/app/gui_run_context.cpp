#include "app/gui_run_context.h"

#include "conversion/progress/progress_bar_manager.h"

#include <QCoreApplication>
#include <QDebug>

int GuiRunContext::checkStopRequest() {
    return CheckStopRequest();
}

void GuiRunContext::setPosition(std::uint64_t position) {
    ProgressBarManager().SetPosition(position);
}

void GuiRunContext::processEvents() {
    QCoreApplication::processEvents();
}

void GuiRunContext::reportError(const QString& message) {
    // The entry shows "Failed" and the finish dialog counts it; the reason goes to the log.
    errors_ << message;
    qWarning().noquote() << message;
}

void GuiRunContext::reportWarning(const QString& message) {
    // The entry still counts as converted; what was mended goes to the log.
    warnings_ << message;
    qWarning().noquote() << message;
}
