#include "conversion/input_file.h"

#include "tags/AAC.h"
#include "tags/mp4tag.h"
#include "util/string_utils.h"

#include <cmath>
#include <limits>

namespace {

bool isAacPath(const QString& path) {
    // Only ASCII letters are upper-cased, as the list compares extensions.
    return path.right(4).toLatin1().toUpper() == ".AAC";
}

void fillDuration(TInputFile& entry, double seconds) {
    const int rounded = RoundedSeconds(seconds);
    // A duration the tag component could not read leaves the entry without one.
    if (rounded < 0)
        return;
    entry.Duration = rounded;
    entry.DurationText = SecondsToTimeText(rounded);
}

// `valid` is set as soon as the component has read the file, so a later fault keeps it.
void readAac(TInputFile& entry, TAAC& aac, bool& valid) {
    aac.setFilename(entry.FileName);
    valid = aac.Valid();
    if (!valid)
        return;
    entry.Track = aac.Track();
    if (entry.Track != 0)
        entry.TrackText = QString::number(entry.Track);
    entry.Title = aac.Title();
    entry.Artist = aac.Artist();
    entry.Album = aac.Album();
    entry.Genre = aac.Genre();
    entry.Year = aac.Year();
    entry.Comment = aac.Comment();
    fillDuration(entry, aac.DurationInSeconds());
}

void readMp4(TInputFile& entry, TMp4Tag& mp4, bool& valid) {
    mp4.setFileName(entry.FileName);
    valid = mp4.Valid();
    if (!valid)
        return;
    const QString track = mp4.Track();
    if (!track.isEmpty()) {
        entry.TrackText = track;
        entry.Track = TrackNumberFromText(track);
    }
    entry.Title = mp4.Title();
    entry.Artist = mp4.Artist();
    entry.Album = mp4.Album();
    entry.Genre = mp4.Genre();
    entry.Year = mp4.Year();
    entry.Comment = mp4.Comment();
    fillDuration(entry, mp4.DurationInSeconds());
}

} // namespace

int RoundedSeconds(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0)
        return -1;
    // nearbyint rounds in the current mode, which is to nearest with halves to even.
    const double rounded = std::nearbyint(seconds);
    if (rounded > std::numeric_limits<int>::max())
        return -1;
    return static_cast<int>(rounded);
}

int TrackNumberFromText(const QString& trackText) {
    const qsizetype slash = trackText.indexOf(u'/');
    return parseDecimal(slash < 0 ? trackText : trackText.left(slash)).value_or(0);
}

TInputFile ReadInputFile(const QString& path, TMp4Tag& mp4, TAAC& aac, bool* tagsValid) {
    TInputFile entry;
    entry.FileName = path;
    bool valid = false;
    try {
        if (isAacPath(path))
            readAac(entry, aac, valid);
        else
            readMp4(entry, mp4, valid);
    } catch (...) {
        // A reading fault keeps what was filled so far; the entry is listed anyway.
    }
    if (tagsValid)
        *tagsValid = valid;
    return entry;
}
