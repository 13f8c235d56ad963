#pragma once

#include "core/list/destinations.h"

#include <QStringList>

#include <vector>

// The inputs named on the command line: a file as it is given, a folder searched as the
// window's Add Folder searches it (subfolders, natural order, hidden names left out, a linked
// folder entered once), its files with the folder, cleaned, as their root.
struct InputArguments {
    std::vector<DestinationSource> sources;
    QStringList unreadableFolders; // folders that could not be read, as reached
    QStringList repeated;          // files named or found a second time: converted once
    QStringList emptyFolders;      // folders read whole that hold no input file
    QStringList notUtf8Files;      // files found whose names are not valid UTF-8: refused
};

InputArguments ExpandInputArguments(const QStringList& arguments);
