#pragma once

#include "core/conversion/write_result.h"

#include <QFile>
#include <QString>

#include <cstdint>

class RunContext;

// The final step of every writer: an output is written into a temporary file in its
// destination's own folder and moved over the destination only when it is complete, so that a
// conversion that fails or is stopped never destroys a good file the user already had.
//
// The temporary file is unnamed where the file system allows it (O_TMPFILE), so that a crash or
// kill -9 leaves nothing behind; elsewhere it has a hidden name (".song.mp3.quenby-XXXXXX") that
// every failure path removes. Either way it holds a lock while it lives, and the first output of
// a run in a folder removes the unlocked ones a killed run left there
// (core/util/temporary_files.h). Tools that work on named files (the tag writers) get a hidden name
// for it through path(). The move is one rename on the same file system: until it, an earlier
// file at the destination keeps its bytes; after it, the destination holds the whole new file,
// with the earlier file's permissions. A destination that is a symbolic link is replaced as a
// file: the link gives way to the new file, and the file it pointed to is never written.
class PendingOutput {
public:
    // How the temporary file is made: unnamed where the file system allows it, or with a hidden
    // name at once (what a file system without unnamed files gets; tests take that way on purpose).
    enum class Temp { UnnamedWherePossible, Hidden };

    explicit PendingOutput(const QString& destination, Temp temp = Temp::UnnamedWherePossible);
    // Discards the temporary file unless it was moved to the destination.
    ~PendingOutput();
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    const QString& destination() const { return destination_; }

    // Makes the temporary file, open for reading and writing; true at once when it is made
    // already. False (errorString() says why) when the folder takes no new file, or when the
    // destination is a folder or anything else but a file or a link.
    bool open();
    bool isOpen() const { return file_.isOpen(); }
    QFile& file() { return file_; }

    // A path to the temporary file for tools that open files by name: an unnamed file gets a
    // hidden name beside the destination, and file() is closed. Empty on failure.
    QString path();

    // Moves the complete file over the destination: written out, synced to the disk when it
    // replaces an earlier file, with that file's permissions (and, for root, its owner). False,
    // with the reason, leaves the destination as it was.
    bool commit();
    // For an output that takes a new name (both files kept): moves the complete file to the
    // destination only while nothing is there, atomically, and to "NAME (n).ext" with the next
    // free number when something is (another run wrote it meanwhile); destination() then names
    // the file written.
    bool claim();
    // What a stopped conversion leaves: the part written goes to the destination only when
    // nothing is there; an earlier file stays as it was. True when the part was kept.
    bool keepIfNew();
    // Removes the temporary file.
    void discard();

    // Ends a writer's conversion by its result: Done commits (claims, for a run that keeps both
    // files; a failure to do so is reported to the run with the destination's name and turns
    // the result into Failed), Stopped keeps the part written where no earlier file is, Failed
    // discards the file.
    WriteResult finish(RunContext& run, WriteResult result);

    QString errorString() const { return error_; }

private:
    bool name();
    bool flushFile();
    bool readyToMove();
    bool setSystemError();
    void keepLock();
    void releaseLocks();

    QString destination_;
    QString folder_;
    QByteArray destinationName_; // inside the folder
    QByteArray tempName_;        // empty while the file is unnamed
    int folderFd_ = -1;
    int lockFd_ = -1; // the temporary file's lock once file_ is closed (temporary_files.h)
    Temp temp_;
    QFile file_;
    QString error_;
    bool made_ = false;
    bool ended_ = false;
};

// A folder of outputs on its way: the pieces of a book split into chapters. They are written into
// a hidden folder (inside the folder when it exists, so the pieces move within one file system;
// beside it when it does not) and moved into the folder only when the whole set is complete, each
// over an earlier file of its name as PendingOutput moves a file (permissions kept). Files of the
// folder that the new set does not name are left alone. A set for a folder that did not exist
// appears at once, by one rename of the hidden folder. Until then the folder stays as it was.
class PendingFolder {
public:
    explicit PendingFolder(const QString& folder);
    // Removes the hidden folder and what is in it unless the set was moved.
    ~PendingFolder();
    PendingFolder(const PendingFolder&) = delete;
    PendingFolder& operator=(const PendingFolder&) = delete;

    const QString& folder() const { return folder_; }
    // Makes the hidden folder. False (errorString() says why) when the folder is a file, or no
    // folder can be made there.
    bool open();
    // Where a piece of that name is written until the set is complete.
    QString stagedPath(const QString& name) const;

    // Moves every piece into the folder, or the whole set in as the folder when it did not
    // exist. False, with the reason, when that could not be done: when a check before the
    // first move fails, the folder is left as it was.
    bool commit();
    // After a stop: the pieces written so far become the folder when it did not exist; an
    // earlier folder stays as it was. True when they were kept.
    bool keepIfNew();
    void discard();

    // As PendingOutput::finish, for the folder.
    WriteResult finish(RunContext& run, WriteResult result);

    // A message naming the folder or the piece and the reason.
    QString errorString() const { return error_; }

private:
    QString folder_;
    QString staging_;
    bool inside_ = false; // the hidden folder lies inside the folder
    int lockFd_ = -1;     // the hidden folder, locked while it is in use
    QString error_;
    bool ended_ = false;
};
