#pragma once

// The application icon, built into the program in every size the desktop may ask for.

#include <QIcon>

QIcon programIcon();
