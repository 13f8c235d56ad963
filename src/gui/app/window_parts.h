#pragma once

// The options dialog and the preview player of the main window: made once at program start,
// owned by the window, and connected to its Options, Setup, Play and Stop commands and to its
// language switch.

class MainWindow;

void attachOptionsAndPreview(MainWindow& window);
