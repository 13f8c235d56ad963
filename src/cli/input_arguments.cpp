/*
 * Turns the command line's arguments into one ordered list of sources and separate lists of what
 * was passed over; named files and folder finds go through the same check, so a repeat is caught
 * across all arguments.
 */
#include "cli/input_arguments.h"

#include "core/list/folder_scan.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

InputArguments ExpandInputArguments(const QStringList& arguments) {
    InputArguments inputs;
    QSet<QString> seen; // cleaned absolute paths
    const auto add = [&](const QString& path, const QString& root) {
        // The spelling of a path does not matter here: "a.mp3" and "./x/../a.mp3" give the same
        // key. Links are not resolved, so a link and its target remain two sources.
        const QString key = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        if (seen.contains(key)) {
            inputs.repeated << path;
            return;
        }
        seen.insert(key);
        inputs.sources.push_back({.path = path, .root = root, .tags = {}});
    };
    for (const QString& argument : arguments) {
        if (!QFileInfo(argument).isDir()) {
            add(argument, {});
            continue;
        }
        const QString root = QDir::cleanPath(argument);
        FolderScan scan;
        const FolderScanResult found = scan.run(root);
        inputs.unreadableFolders << found.unreadableFolderPaths;
        inputs.notUtf8Files << found.notUtf8Files;
        if (found.files.isEmpty() && found.unreadableFolderPaths.isEmpty() &&
            found.notUtf8Files.isEmpty())
            inputs.emptyFolders << argument;
        for (const QString& file : found.files)
            add(file, root);
    }
    return inputs;
}
