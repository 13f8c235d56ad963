#pragma once

#include <QString>

// True when both paths name one existing file: the same path, a symbolic link to it or a hard
// link of it. A writer refuses such a destination so that it never overwrites its own source.
bool isSameFile(const QString& a, const QString& b);
