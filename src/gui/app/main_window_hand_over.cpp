// The main window's part in taking what a later start of the program hands over
// (gui/app/hand_over.h): coming to the front, and the command-line run once the window is idle.

#include "gui/app/main_window.h"

#include "gui/conversion/conversion_run.h"

#include <QApplication>

void MainWindow::bringToFront() {
    // A minimised window comes back as it was, maximised or not. On X11 the window manager may
    // still keep the focus where it is; the window is raised all the same.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

bool MainWindow::idleForHandedOverConversion() const {
    // The finish dialog of a run is shown once the run is idle again; a run started under it
    // would end inside the one before.
    return FRun->idle() && !QApplication::activeModalWidget();
}

void MainWindow::convertHandedOverFiles(const QStringList& arguments) {
    // A run asked for by a later start is a new one, whatever ran at the first showing.
    FCommandLineDone = false;
    runCommandLineConversion(arguments);
}
