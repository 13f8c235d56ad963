#pragma once

// The program entry: the application, the main window and its dialogs, the message loop.
int runProgram(int argc, char* argv[]);
