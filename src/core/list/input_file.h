#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class RawAacAnalysis;
class TMp4Tag;
namespace audio {
class SourceFile;
}

// Where a list entry stands. The values are fixed: the status column shows one text for each.
// Skipped: the run left the file alone (its output exists from before).
enum class EntryStatus : std::uint8_t {
    NotConverted = 0,
    Converted = 1,
    Failed = 2,
    Stopped = 3,
    Skipped = 4
};

// One entry of the input list: the file, its tags and duration as read when it was added, and
// its conversion status.
struct TInputFile {
    QString DurationText;
    int Track = 0;
    int Duration = 0;
    EntryStatus Status = EntryStatus::NotConverted;
    QString FileName, Title, Artist, Album, Year, Genre, TrackText, Comment;
    // From the MP4 tag, for output names from the tags; a raw AAC file has neither.
    QString AlbumArtist;
    int Disc = 0;
    // The folder the entry was added with (Add Folder, a dropped folder): its tree is kept below
    // an output folder. Empty for a file added on its own.
    QString Root;
    // The genre's number in the genre table where the source's tags keep the genre as a number
    // (a raw AAC file's); -1 where the genre is only text.
    int GenreID = -1;
    // Of the last conversion: why it failed, and what the user should know of a file converted
    // anyway (damaged stretches replaced by silence).
    QString FailureReason;
    QStringList Warnings;
    // The book's chapters, counted the first time they are asked for; -1 until then.
    mutable int ChapterCount = -1;
};

// Makes the entry for `path` the way the list does when a file is added: ".aac" files through
// the AAC analysis, everything else through the MP4 metadata, and each through the other when
// its own finds nothing (the extension lied). A fragmented MP4 file, or one whose metadata
// gives no length, gets the length the audio layer will convert. A file whose tags cannot be
// read still gets an entry holding only its path; tagsValid (when given) tells which it was.
TInputFile ReadInputFile(const QString& path, TMp4Tag& mp4, RawAacAnalysis& aac,
                         bool* tagsValid = nullptr);

// For a reader that has the file open already (a conversion): the opening the tags and the
// fragment check read through, and where the entry's length comes from when the metadata gives
// none (seconds, as AudioLengthSeconds gives them) instead of a new opening of the path.
struct EntryReading {
    std::shared_ptr<const audio::SourceFile> file;
    std::function<double()> audioLength;
};
TInputFile ReadInputFile(const QString& path, TMp4Tag& mp4, RawAacAnalysis& aac,
                         const EntryReading& reading, bool* tagsValid = nullptr);

// The track number of a track text such as "3/12": the decimal number before the first '/'
// (the whole text without one); 0 when that part is not a decimal number.
int TrackNumberFromText(const QString& trackText);

// Seconds rounded to the nearest whole second, halves to even. Values that cannot be a duration
// (negative, not finite, beyond the int range) give -1.
int RoundedSeconds(double seconds);

// The length of the audio a conversion of `path` gives, in seconds; -1 when it cannot tell.
double AudioLengthSeconds(const QString& path);
