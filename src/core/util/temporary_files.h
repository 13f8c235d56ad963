#pragma once

// The program's own temporary files beside its outputs, and what a killed run leaves of them.
//
// Where a file system has no unnamed files (O_TMPFILE: FAT, exFAT, many FUSE and network file
// systems), an output on its way has a hidden name (".song.mp3.quenby-1a2b3c4"), and the tag
// step writes its new copy under one more (".<that name>.quenby-5d6e7f8"); a book split into
// chapters is staged in a hidden folder (".quenby-1a2b3c4"). A run that ends by a pulled stick, a
// power cut or kill -9 cannot remove them, and car stereos list such dot-files as tracks.
//
// - While its run lives, every such file or folder holds an exclusive flock(), taken before
//   anyone could see it unlocked: a new name is locked, then checked to still be that file.
// - A file the tag step puts in place of a temporary file keeps its lock too: the lock is handed
//   over (holdLockFor) and given up when the temporary file ends (releaseLockFor).
// - removeLeftovers() removes, in one folder, the names of this pattern that nobody holds a lock
//   on: what a dead run left. A file system without locks leaves them alone (nobody can tell).

#include <QByteArray>
#include <QString>

namespace temporaryfiles {

// Whether a name is one of this program's temporary names: hidden, ending in ".quenby-" and the
// seven letters and digits of hiddenRandomName (or the bare ".quenby-..." of a long name).
bool isTemporaryName(const QByteArray& name);

// Takes the exclusive lock on an open file or folder, waiting for a cleaner that holds it for a
// moment. True when it is held, or when the file system has no locks at all.
bool lock(int fd);

// Locks the file or folder `fd` just made as `name` in the folder `dir`, and checks that the
// name still leads to it (a cleaner may have taken the name between the two steps). False: the
// name is gone; make another.
bool lockMade(int dir, const QByteArray& name, int fd);

// Keeps a duplicate of `fd` open, and with it the lock, for the temporary file `path` until
// releaseLockFor(path). A second hold for one path replaces the first. Thread-safe.
void holdLockFor(const QString& path, int fd);
void releaseLockFor(const QString& path);

// Removes this program's unlocked temporary files and staging folders in `folder`, at most once
// a minute per folder and process; returns how many went. Thread-safe.
int removeLeftovers(const QString& folder);
// The same at once, whenever asked: for tests.
int removeLeftoversNow(const QString& folder);

} // namespace temporaryfiles
