/*
 * Shows one bare window and returns the event loop's exit code.
 */
#include "app/program.h"

#include <QApplication>
#include <QMainWindow>

int runProgram(int argc, char* argv[]) {
    // Qt needs this to exist before any widget.
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quenby");
    QMainWindow window;
    window.setWindowTitle("Quenby 1.0");
    window.show();
    return QApplication::exec();
}
