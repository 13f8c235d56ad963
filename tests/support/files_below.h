#pragma once

// Every file below a folder, hidden ones too, as sorted paths relative to it: what a run left
// in its output tree, compared in one line. The record of what was written at the top of an
// output folder is no output; the tests that are about it read it themselves.

#include <QDir>
#include <QDirIterator>
#include <QString>
#include <QStringList>

namespace testsupport {

inline QStringList filesBelow(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = QDir(folder).relativeFilePath(it.next());
        if (file != u".quenby-library.json")
            files << file;
    }
    files.sort();
    return files;
}

// Everything one folder holds, hidden entries and the record too, by name: what a write left
// beside its target.
inline QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace testsupport
