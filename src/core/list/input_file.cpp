#include "core/list/input_file.h"

#include "core/audio/audio_service.h"
#include "core/audio/source_file.h"
#include "core/audio/stream_handle.h"
#include "core/tags/genres.h"
#include "core/tags/mp4_fragments.h"
#include "core/tags/mp4tag.h"
#include "core/tags/raw_aac_analysis.h"
#include "core/util/file_types.h"
#include "core/util/string_utils.h"

#include <cmath>
#include <limits>

namespace {

void fillDuration(TInputFile& entry, double seconds) {
    const int rounded = RoundedSeconds(seconds);
    // A duration the tag component could not read leaves the entry without one.
    if (rounded < 0)
        return;
    entry.Duration = rounded;
    entry.DurationText = SecondsToTimeText(rounded);
}

// The analysis found an ADTS or ADIF stream header, not just any bytes.
bool foundAacStream(RawAacAnalysis& aac) {
    return aac.Valid() && aac.Frequency() > 0;
}

// The readers read the file a conversion opened, when it did, else they open it themselves.
void readAacOf(RawAacAnalysis& aac, const EntryReading& reading, const QString& path) {
    if (reading.file)
        aac.read(reading.file);
    else
        aac.setFilename(path);
}
void readMp4Of(TMp4Tag& mp4, EntryReading& reading, const QString& path) {
    if (reading.file)
        mp4.setFile(reading.file);
    else
        mp4.setFileName(path);
    reading.mp4Read = true;
}
bool hasFragments(const EntryReading& reading, const QString& path) {
    if (!reading.file)
        return HasMovieFragments(path);
    audio::SourceDevice device(reading.file);
    return HasMovieFragments(device);
}

// The text fields both tag components show under the same names.
template <class Tags> void copyTextFields(TInputFile& entry, Tags& tags) {
    entry.Title = tags.Title();
    entry.Artist = tags.Artist();
    entry.Album = tags.Album();
    entry.Genre = tags.Genre();
    entry.Year = tags.Year();
    entry.Comment = tags.Comment();
}

// `valid` is set as soon as the component has read the file, so a later fault keeps it.
void readAac(TInputFile& entry, RawAacAnalysis& aac, bool& valid) {
    valid = aac.Valid();
    if (!valid)
        return;
    entry.Track = aac.Track();
    if (entry.Track != 0)
        entry.TrackText = QString::number(entry.Track);
    copyTextFields(entry, aac);
    if (const int genre = genres::indexOf(entry.Genre); genre >= 0)
        entry.GenreID = genre;
    fillDuration(entry, aac.DurationInSeconds());
}

void readMp4(TInputFile& entry, TMp4Tag& mp4, const EntryReading& reading, bool& valid) {
    valid = mp4.Valid();
    if (!valid)
        return;
    const QString track = mp4.Track();
    if (!track.isEmpty()) {
        entry.TrackText = track;
        entry.Track = TrackNumberFromText(track);
    }
    copyTextFields(entry, mp4);
    entry.AlbumArtist = mp4.AlbumArtist();
    entry.Disc = TrackNumberFromText(mp4.Disk());
    // Fragmented files keep their length in the fragments, where the metadata library does
    // not look: the list shows what the conversion will give.
    double seconds = mp4.DurationInSeconds();
    if (seconds <= 0 || hasFragments(reading, entry.FileName)) {
        const double decoded =
            reading.audioLength ? reading.audioLength() : AudioLengthSeconds(entry.FileName);
        if (decoded > 0)
            seconds = decoded;
    }
    fillDuration(entry, seconds);
}

// The extension picks the reader; when it lies about the contents (an MP4 file named ".aac",
// an ADTS stream named ".m4a"), the other reader gets its turn.
void readEntry(TInputFile& entry, TMp4Tag& mp4, RawAacAnalysis& aac, EntryReading& reading,
               bool& valid) {
    const QString& path = entry.FileName;
    if (TFile::fileType(path) == TFile::kAac) {
        readAacOf(aac, reading, path);
        if (!foundAacStream(aac)) {
            readMp4Of(mp4, reading, path);
            if (mp4.Valid())
                return readMp4(entry, mp4, reading, valid);
        } else {
            reading.rawAac = true;
        }
        return readAac(entry, aac, valid);
    }
    readMp4Of(mp4, reading, path);
    if (!mp4.Valid()) {
        readAacOf(aac, reading, path);
        if (foundAacStream(aac)) {
            reading.rawAac = true;
            return readAac(entry, aac, valid);
        }
    }
    readMp4(entry, mp4, reading, valid);
}

} // namespace

double AudioLengthSeconds(const QString& path) {
    const StreamHandle stream(audio::OpenAudioStream(path, true, false));
    const std::int64_t bytes = stream ? audio::channelGetLength(stream.get()) : -1;
    return bytes < 0 ? -1 : audio::channelBytes2Seconds(stream.get(), bytes);
}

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

namespace {

TInputFile readInputFile(const QString& path, TMp4Tag& mp4, RawAacAnalysis& aac,
                         EntryReading& reading, bool& valid) {
    TInputFile entry;
    entry.FileName = path;
    try {
        readEntry(entry, mp4, aac, reading, valid);
    } catch (...) {
        // A reading fault keeps what was filled so far; the entry is listed anyway.
    }
    return entry;
}

} // namespace

TInputFile ReadInputFile(const QString& path, TMp4Tag& mp4, RawAacAnalysis& aac, bool* tagsValid) {
    EntryReading reading;
    bool valid = false;
    TInputFile entry = readInputFile(path, mp4, aac, reading, valid);
    if (tagsValid)
        *tagsValid = valid;
    return entry;
}

TInputFile ReadInputFile(const QString& path, TMp4Tag& mp4, RawAacAnalysis& aac,
                         EntryReading& reading) {
    bool valid = false;
    return readInputFile(path, mp4, aac, reading, valid);
}
