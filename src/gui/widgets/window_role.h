#pragma once

// Windows built on a plain QWidget (not on QDialog or QMainWindow) get a window's role in the
// accessibility tree: Qt gives a plain QWidget the role of a client area, which screen readers
// show as a "filler" and do not announce when it opens. A dialog-type window reads as a dialog,
// any other window as a frame; its name is its caption.
void useWindowRoles();
