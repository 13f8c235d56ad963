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
//   in letter case, as Linux does.
// - An output that existed before the run is replaced, skipped or kept (the new one numbered as
//   above, free on disk and in the run), as ExistingOutput says. A skipped destination still
//   counts as taken, so a second run over the same inputs finds the same numbered names.
// - Names a drive of another system cannot hold are made portable (core/list/portable_name.h)
//   in every folder and file name made below the output folder (or the input's folder), when
//   that lies on such a drive or PortableNames says so.
// - Every name element is at most 255 UTF-8 bytes, cut on a character boundary with the
//   extension kept; nothing is ever placed outside the output folder (or the input's folder).
// - Only file metadata is read (no decoding), so deciding is fast enough for the GUI thread.

#include "core/list/input_file.h"
#include "core/list/name_pattern.h"
#include "core/list/output_path.h"
#include "core/list/portable_name.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// What to do when a destination exists from before the run (not one written by this run). The
// numbers are the stored values of the window's option.
enum class ExistingOutput { Replace = 0, Skip = 1, KeepBoth = 2 };

struct DestinationOptions {
    OutputFormat format = OutputFormat::Mp3;
    QString outputFolder; // empty: beside each input
    bool keepFolderTree = true;
    ExistingOutput existing = ExistingOutput::Replace;
    QString namePattern;             // empty: the output is named as the input
    bool copyFolderPictures = false; // see RunDestinations::copyFolderPictures
    PortableNames portableNames = PortableNames::Automatic;

    bool operator==(const DestinationOptions&) const = default;
};

struct DestinationSource {
    QString path;
    QString root; // the folder it was added with; empty for a file added on its own
    NameTags tags;
};

struct Destination {
    QString path;       // cleaned and absolute; empty when failed
    QString skipReason; // not empty: the entry is not converted and gets a Skip result
    QString failReason; // not empty: the entry fails with this reason
    QStringList warnings;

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

    const DestinationOptions& options() const { return options_; }
    // Options changed during a run apply to the entries assigned after. The names taken so far
    // stay taken, so no later entry writes over an earlier one; a new output folder starts its
    // own top folders.
    void setOptions(DestinationOptions options);

    Destination assign(const DestinationSource& source);

    // True when the output folder lies inside the source's root (not the root itself) and the
    // source inside the output folder: a file of this run's own output tree, which a folder
    // scan must not list. assign() skips it too.
    bool insideOutputFolder(const DestinationSource& source) const;

    // When copyFolderPictures is on: copies cover.*, folder.* and front.* (jpg, jpeg, png, any
    // letter case) from the source's folder into the destination's folder, once per pair of
    // folders in the run. A picture already there is left alone; nothing is copied into the
    // source's own folder. Returns warnings for pictures that could not be copied.
    QStringList copyFolderPictures(const QString& source, const Destination& destination);

private:
    QString topFolder(const QString& root);
    QString pathFor(const DestinationSource& source, const QString& cleanSource,
                    QString& failReason);

    DestinationOptions options_;
    QString outputFolder_;               // cleaned and absolute; empty: beside each input
    QHash<QString, QString> takenBy_;    // destination → the input that took it in this run
    QHash<QString, QString> wantedBy_;   // destination → the first input that asked for it
    QHash<QString, QString> topFolders_; // root → its top folder below the output folder
    QSet<QString> usedTopFolders_;
    QSet<QString> picturesCopied_; // "input folder\noutput folder" pairs done
    mutable QHash<QString, QString>
        resolvedFolders_;                // a root or output folder → its links resolved
    QHash<QString, bool> portableBelow_; // a base folder → its names are made portable
};
