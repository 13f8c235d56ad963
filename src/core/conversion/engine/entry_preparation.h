#pragma once

// The one step from an entry of a run to the engine, for the window and quenby-cli alike: what
// is decided for a file before it is opened.
//
// - Entries are prepared in the order they start (the window as each starts from its live list,
//   the command line in list order before the run); earlier entries bind later ones, as the
//   destination rule of a run says (core/list/destinations.h).
// - An entry gets its destination. One that cannot be given fails the entry with the reason; an
//   output from before that is to be left alone skips it with the reason.
// - The folders on the way to a destination to be written are made; an entry whose folder
//   cannot be made fails with the reason.
// - Folder pictures are copied when asked, at the end of the run (endRun), where their album's
//   outputs went alone, beside kept outputs as beside new ones.
// - What was written is recorded in the output folder's record (finished, endRun); a file that
//   fails frees the names it held.
// - An entry to convert gets its request: the run's conversion settings, its destination and
//   the maker's address. The warnings known before it starts (a numbered name, a picture not
//   copied) lead the file's warnings.
// - With ReplayGain Album, the entries are gathered into albums (core/conversion/engine/
//   album_loudness.h); their album values are written at the end of the run (endRun), and an
//   album left without them is told there, in the run end's warnings.
// - A settled entry (skipped or failed) has its outcome, reason, destination and warnings, and
//   never reaches the engine; its audio is never opened. Only metadata is read, so preparing
//   is fast enough for the GUI thread.
// - Options changed during a run apply to the entries prepared after; the destinations given
//   out so far stay taken, so no later entry writes over an earlier one.
//
// One object lives for the run. One thread at a time.

#include "core/conversion/engine/album_loudness.h"
#include "core/conversion/engine/conversion_settings.h"
#include "core/conversion/engine/file_converter.h"
#include "core/list/destinations.h"
#include "core/tags/mp4tag.h"
#include "core/tags/raw_aac_analysis.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <mutex>

#include <optional>
#include <utility>
#include <vector>

// What a run's entries are prepared with.
struct RunOptions {
    ConversionSettings conversion; // its format is the destinations' format too
    DestinationOptions destinations;
    QString makerUrl; // written into each MP3's tag

    bool operator==(const RunOptions&) const = default;
};

// An entry about to start, prepared.
struct PreparedEntry {
    // Set: the entry is converted with it. None: the entry is settled by `result`.
    std::optional<FileConversionRequest> request;
    // Settled: the entry's outcome (Skipped or Failed), its reason, destination and warnings.
    // To convert: the warnings known before it starts.
    FileConversionResult result;
    // To convert under a numbered name: the earlier input of the run whose name it wanted
    // (cleaned and absolute). Should that one fail, the name is free again.
    QString numberedAfter;

    bool settled() const { return !request; }
};

// What the end of a run tells: pictures left out, and what could not be done.
struct RunEnd {
    QStringList notes;
    QStringList warnings;
};

class EntryPreparation {
public:
    explicit EntryPreparation(RunOptions options);

    const RunOptions& options() const { return options_; }
    // Applies to the entries prepared after.
    void setOptions(RunOptions options);

    // True for a file of this run's own output tree found in a folder being converted: it is
    // left out (prepare would skip it).
    bool insideOutputFolder(const DestinationSource& source) const;

    // An entry of the input list: its destination is named from the tags the list read; an MP3
    // reads the source's tags as it converts.
    PreparedEntry prepare(const TInputFile& entry);
    // A file not in a list (the command line's): when a name pattern needs its tags, they are
    // read as the list reads a file when it is added; an MP3 reads them again as it converts.
    PreparedEntry prepare(DestinationSource file);

    // The entry of `source` ended so (its output, for one converted). Safe from any thread
    // while no entry is prepared.
    void finished(const QString& source, const FileConversionResult& result);
    // An entry prepared to convert but not started after all: the names it took are free again,
    // and it may be prepared anew.
    void withdraw(const QString& source);
    // Once every entry has ended: writes the albums' ReplayGain values and the record of the
    // output folder, and copies the folder pictures. `whole`: every entry of the run was
    // prepared; else no album is known to be whole, and none gets album values.
    RunEnd endRun(bool whole = true);

private:
    PreparedEntry settle(const DestinationSource& source);
    PreparedEntry prepareEntry(const DestinationSource& source);
    bool albumGain() const;

    RunOptions options_;
    RunDestinations destinations_;
    TMp4Tag mp4_;
    RawAacAnalysis aac_;
    std::mutex mutex_;
    QHash<QString, Destination> assigned_; // entries to convert, by input, until they end
    AlbumLoudness albums_;
    std::vector<std::pair<Destination, QString>>
        albumSongs_; // converted, recorded again at the end
};
