#pragma once

// Icons for commands: the desktop's icon theme first, else a simple picture drawn here, so no
// button is ever blank.

#include <QIcon>
#include <QString>

enum class CommandIcon {
    AddFiles,
    Remove,
    Clear,
    Play,
    Stop,
    Convert,
    Options,
    Setup,
    Help,
    About,
    Exit,
    Folder,
    Converter,
    Update
};

QIcon themedIcon(CommandIcon kind);

// The drawn picture alone, whatever the theme has.
QIcon drawnIcon(CommandIcon kind);
