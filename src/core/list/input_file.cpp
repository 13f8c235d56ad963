#include "core/list/input_file.h"

#include "core/audio/audio_service.h"
#include "core/audio/source_file.h"
#include "core/audio/stream_handle.h"
#include "core/tags/mp4_fragments.h"
#include "core/tags/mp4tag.h"
#include "core/tags/raw_aac_analysis.h"
#include "core/tags/source_tags.h"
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

void fillFields(TInputFile& entry, const SourceTags& tags) {
    entry.TrackText = tags.trackText;
    entry.Track = tags.track;
    entry.Title = tags.title;
    entry.Artist = tags.artist;
    entry.Album = tags.album;
    entry.Genre = tags.genre;
    entry.Year = tags.year;
    entry.Comment = tags.comment;
    entry.GenreID = tags.genreId;
    entry.AlbumArtist = tags.albumArtist;
    entry.Disc = TrackNumberFromText(tags.disc);
}

bool hasFragments(const QString& path, const EntryReading& reading) {
    if (!reading.file)
        return HasMovieFragments(path);
    audio::SourceDevice device(reading.file);
    return HasMovieFragments(device);
}

// The length as the reader of the tags tells it. Fragmented files keep their length in the
// fragments, where the metadata library does not look: the list shows what the conversion will
// give.
void fillLength(TInputFile& entry, TagOrigin origin, TMp4Tag& mp4, RawAacAnalysis& aac,
                const EntryReading& reading) {
    if (origin == TagOrigin::RawAac)
        return fillDuration(entry, aac.DurationInSeconds());
    double seconds = mp4.DurationInSeconds();
    if (seconds <= 0 || hasFragments(entry.FileName, reading)) {
        const double decoded =
            reading.audioLength ? reading.audioLength() : AudioLengthSeconds(entry.FileName);
        if (decoded > 0)
            seconds = decoded;
    }
    fillDuration(entry, seconds);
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

TInputFile ReadInputFile(const QString& path, TMp4Tag& mp4, RawAacAnalysis& aac, bool* tagsValid) {
    return ReadInputFile(path, mp4, aac, EntryReading{}, tagsValid);
}

TInputFile ReadInputFile(const QString& path, TMp4Tag& mp4, RawAacAnalysis& aac,
                         const EntryReading& reading, bool* tagsValid) {
    TInputFile entry;
    entry.FileName = path;
    const SourceTags tags = ReadSourceTags(path, mp4, aac, TagReading::FieldsOnly, reading.file);
    fillFields(entry, tags);
    if (tags.valid()) {
        try {
            fillLength(entry, tags.origin, mp4, aac, reading);
        } catch (...) {
            // A reading fault keeps what was filled so far; the entry is listed anyway.
        }
    }
    if (tagsValid)
        *tagsValid = tags.valid();
    return entry;
}
