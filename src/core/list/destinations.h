#pragma once

// Where each entry of a run writes its output: one rule for the window and the command line.
//
// - Beside the input when no output folder is chosen; otherwise in that folder. A file added on
//   its own goes straight into it; a file added as part of a folder (its root) goes to
//   OUTPUT/<root's own name>/<path below the root>/, as `cp -r ROOT OUTPUT` would place it,
//   unless keepFolderTree is off. A second root with the same own name gets "Music (2)" as its
//   top folder, the same for every file of that root.
// - Names from the tags, when a pattern is given: its '/' make folders. A pattern with a '/'
//   replaces the kept tree (it says where files go); one without only renames the file and the
//   tree stays. Writing beside the input, the pattern's folders go below the input's folder.
// - Within a run no destination is taken twice: a later entry that would write where an earlier
//   one does (or would have, but for a file kept from before) gets the next free "NAME (2).mp3",
//   "NAME (3).mp3", … and a warning naming the earlier input. Paths compare cleaned and absolute,
//   and as a drive that ignores letter case compares them (Unicode case folding): "Intro.mp3"
//   and "intro.mp3" are one name, since a converted library ends up on such drives; a folder
//   keeps the spelling it was first given in the run ("Hits", then "hits/…" goes into it). An entry
//   that fails frees its names (release()); one under way or written holds them.
// - An output that existed before the run is replaced, skipped or kept (the new one numbered as
//   above, free on disk and in the run), as ExistingOutput says. Skip takes only a whole file
//   for a finished output (see output_check.h): the part a stopped run left is converted again.
//   A folder at the name fails the entry. A skipped destination still counts as taken, so a
//   second run over the same inputs finds the same numbered names.
// - An output folder keeps a record of what was written into it (library_record.h): a name an
//   input was given by an earlier run stays that input's (its own next time; never another's
//   while its output is there), and skip and update take the record's word for an output it
//   wrote that is unchanged since. Outputs beside their inputs are named after them and keep
//   no record.
// - Names a drive of another system cannot hold are made portable (core/list/portable_name.h)
//   in every folder and file name made below the output folder (or the input's folder), when
//   that lies on such a drive or PortableNames says so.
// - Every name element is at most 255 UTF-8 bytes, cut on a character boundary with the
//   extension kept; nothing is ever placed outside the output folder (or the input's folder).
// - Only file metadata is read (no decoding), so deciding is fast enough for the GUI thread; an
//   output from before is measured (its frame headers, its input's length) only for skip.

#include "core/list/input_file.h"
#include "core/list/library_record.h"
#include "core/list/name_pattern.h"
#include "core/list/output_path.h"
#include "core/list/portable_name.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

// What to do when a destination exists from before the run (not one written by this run). The
// numbers are the stored values of the window's option.
// Update: replaced when its input changed (newer than the output, another size) or it was made
// with other settings, skipped otherwise.
enum class ExistingOutput { Replace = 0, Skip = 1, KeepBoth = 2, Update = 3 };

struct DestinationOptions {
    OutputFormat format = OutputFormat::Mp3;
    QString outputFolder; // empty: beside each input
    bool keepFolderTree = true;
    ExistingOutput existing = ExistingOutput::Replace;
    QString namePattern;             // empty: the output is named as the input
    bool copyFolderPictures = false; // see RunDestinations::copyFolderPictures
    PortableNames portableNames = PortableNames::Automatic;
    QJsonObject settings; // what shapes an output besides its input (recordedSettings)

    bool operator==(const DestinationOptions&) const = default;
};

struct PictureCopies {
    QStringList notes;    // pictures left out, and why
    QStringList warnings; // pictures that could not be copied
};

struct DestinationSource {
    QString path;
    QString root; // the folder it was added with; empty for a file added on its own
    NameTags tags;
    // The seconds a conversion of the input gives, asked only to tell whether an output from
    // before is whole; none: measured from the file (InputSeconds).
    std::function<double()> inputSeconds = {};
};

struct Destination {
    QString path;       // cleaned and absolute; empty when failed
    QString skipReason; // not empty: the entry is not converted and gets a Skip result
    QString failReason; // not empty: the entry fails with this reason
    QStringList warnings;
    // The earlier input of this run that holds (or first wanted) the name this entry wanted,
    // when it was numbered for it; cleaned and absolute. Empty otherwise.
    QString numberedAfter;
    // Where the output is recorded once written (see written()); empty: nowhere.
    QString recordFolder;
    RecordedOutput recorded; // its input and settings

    bool skipped() const { return !skipReason.isEmpty(); }
    bool failed() const { return !failReason.isEmpty(); }
};

// A list entry as the destinations see it: its path, root and the tags a name pattern uses.
DestinationSource destinationSourceOf(const TInputFile& entry);

// True when `path` is `folder` or lies below it, with links resolved where both exist.
bool liesInside(const QString& path, const QString& folder);

// Makes the folders on the way to `destination` (default permissions); the reason when one
// cannot be made (a file in the way, no permission), so the entry fails with it.
std::optional<QString> makeFolders(const QString& destination);

// The destinations of one run. Assign in the order entries start (the window starts them one
// by one from a live list, the command line in list order); earlier assignments bind later
// ones. One thread at a time.
class RunDestinations {
public:
    explicit RunDestinations(DestinationOptions options);
    ~RunDestinations();
    RunDestinations(const RunDestinations&) = delete;
    RunDestinations& operator=(const RunDestinations&) = delete;

    const DestinationOptions& options() const { return options_; }
    // Options changed during a run apply to the entries assigned after. The names taken so far
    // stay taken, so no later entry writes over an earlier one; a new output folder starts its
    // own top folders.
    void setOptions(DestinationOptions options);

    Destination assign(const DestinationSource& source);
    // The entry of `source` failed and wrote nothing: the names it held are free again, for
    // the entries assigned after.
    void release(const QString& source);

    // The output of `destination` was written (at `output`: a run that keeps both files may
    // have numbered it on): the record of its output folder gets it, with its input and
    // settings. Safe from any thread while no entry is assigned.
    void written(const Destination& destination, const QString& output);
    // Writes the records of the run's output folders (see library_record.h); the reasons of
    // those that could not be written.
    QStringList saveRecords();

    // True when the output folder lies inside the source's root (not the root itself) and the
    // source inside the output folder: a file of this run's own output tree, which a folder
    // scan must not list. assign() skips it too.
    bool insideOutputFolder(const DestinationSource& source) const;

    // When copyFolderPictures is on, once the run's entries are assigned: copies cover.*,
    // folder.* and front.* (jpg, jpeg, png, any letter case) from each input folder into the
    // folder its outputs went to, where they went alone: not where several input folders meet
    // in one output folder, nor where one input folder's files went to several (a note says
    // so). A picture already there is left alone; nothing is copied into the input's own
    // folder. The warnings tell of pictures that could not be copied.
    PictureCopies copyFolderPictures();

private:
    QString topFolder(const QString& root);
    QString spelledAsBefore(const QString& path);
    void openRecord();
    QString belowOutputFolder(const QString& path) const;
    QString recordedInputPath(const DestinationSource& source, const QString& cleanSource) const;
    // True when `path` is `wanted` or a numbered form of it ("NAME (3).mp3").
    bool isNumberedFrom(const QString& path, const QString& wanted) const;
    QString pathFor(const DestinationSource& source, const QString& cleanSource,
                    QString& failReason);

    DestinationOptions options_;
    QString outputFolder_;               // cleaned and absolute; empty: beside each input
    QHash<QString, QString> takenBy_;    // destination → the input that took it in this run
    QHash<QString, QString> wantedBy_;   // destination → the first input that asked for it
    QHash<QString, QString> topFolders_; // root → its top folder below the output folder
    QSet<QString> usedTopFolders_;
    void notePictureFolders(const QString& cleanSource, const QString& path);
    // The input folders with outputs, in the order met; each one's output folder(s), and each
    // output folder's input folders (by key): the pictures go where the two meet one to one.
    QStringList pictureOrder_;
    QHash<QString, QString> pictureFolders_;
    QHash<QString, QSet<QString>> pictureTargets_;
    QHash<QString, QSet<QString>> pictureSources_;
    // input → the keys of its destination and of the name it wanted, while it holds them
    QHash<QString, std::pair<QString, QString>> claims_;
    QHash<QString, QString> folderSpellings_; // a folder's key → how the run first spelled it
    std::map<QString, std::unique_ptr<LibraryRecord>> records_; // output folder → its record
    LibraryRecord* record_ = nullptr; // the current output folder's; none beside the inputs
    mutable QHash<QString, QString>
        resolvedFolders_;                // a root or output folder → its links resolved
    QHash<QString, bool> portableBelow_; // a base folder → its names are made portable
};
