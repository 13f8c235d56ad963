#pragma once

#include "core/conversion/replay_gain.h"
#include "core/conversion/write_result.h"
#include "core/tags/id3v1_lyrics3_tag.h"
#include "core/tags/mp3tag2.h"
#include "core/tags/mp4tag.h"
#include "core/tags/source_tags.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class Loudness;
class OpenedSource;
class RunContext;
struct Chapter;

// The tag writers one conversion works with. Parallel jobs each have their own.
struct TagComponents {
    Tmp3Tag2& mp3Tag2;
    Id3v1Lyrics3Tag& MP3Tag1;
};

// A set of tag components owned by one job, set up as the main window sets up its own: the two
// writers and the MP4 reader the job reads its sources' tags with.
class JobTagComponents {
public:
    JobTagComponents();
    TagComponents components() { return {mp3Tag2, MP3Tag1}; }

    Tmp3Tag2 mp3Tag2;
    Id3v1Lyrics3Tag MP3Tag1;
    TMp4Tag Mp4Tag;
};

// The MP3 channel modes, numbered as the encoder takes them.
enum class Mp3Mode { Mono = 0, Stereo = 1 };

// The encoder's settings.
struct Mp3Settings {
    int bitrate = 128;      // kbit/s
    int sampleRate = 44100; // Hz
    Mp3Mode mode = Mp3Mode::Stereo;
    bool gapless = false; // an Info frame first, so players cut the encoder's delay and padding
    ReplayGain replayGain = ReplayGain::Off; // the loudness values the tag gets

    bool operator==(const Mp3Settings&) const = default;
};

// Everything one MP3 conversion needs besides its two paths.
struct Mp3Conversion {
    RunContext& run;
    const SourceTags* sourceTags = nullptr; // the tags written (see ReadSourceTags); none: none
    Mp3Settings mp3;
    QString makerUrl; // written to the ID3v2 URL field
    TagComponents tags;
    // Pieces the audio is encoded in at once (see segmented_mp3.h); 1 encodes it in one.
    int segments = 1;
    int* segmentsUsed = nullptr; // receives the pieces actually encoded
    // Chapters to add to the ID3v2 tag behind its other frames (see chapters.h); none: none.
    const std::vector<Chapter>* chapters = nullptr;
    bool unicodeTags = true; // ID3v2 texts in UTF-16, else in the single-byte code page
    // Every item of the source with a place in ID3v2.3 (id3v2_extra_frames.h), else only the
    // list's fields, lyrics, album artist, disc, tempo and pictures.
    bool allTags = true;
    // With ReplayGain Album, receives the loudness of a file converted whole, for its album's
    // values (see album_loudness.h).
    std::shared_ptr<const Loudness>* measured = nullptr;
};

// Encodes `source` into `destination` and, when it was encoded completely and tags are given,
// writes them with all the source's pictures into an ID3v2 tag, and a Lyrics3 block with an
// ID3v1 tag; then the chapters, when given; with ReplayGain on, the track's values follow the other
// frames of the ID3v2 tag. The file is made beside the destination and moved over it only once all
// of that is done (see pending_output.h). Returns the encoder's result: Done converted, Stopped
// (the shorter file, without tags, is kept where no earlier file was; an earlier file stays as it
// was), Failed. A destination that is the source itself fails before anything is written; a file
// whose tags or chapters cannot be saved fails. A failure leaves an earlier file as it was and no
// new file.
WriteResult ConvertToMp3(const Mp3Conversion& job, const QString& source,
                         const QString& destination);
// The same from a source opened for the conversion: its stream is encoded from its start. The
// caller has refused a destination that is the source itself.
WriteResult ConvertToMp3(const Mp3Conversion& job, OpenedSource& source,
                         const QString& destination);

// Writes the job's tags and pictures into an ID3v2 tag of the encoded file `file`, and a Lyrics3
// block with an ID3v1 tag. Returns a message naming the file as `name` (the destination the file
// is on its way to) and the tag writer's reason when a tag could not be saved (the file then
// lacks some of them), else nothing. A picture of a type no tag names is skipped.
QString WriteMp3Tags(const Mp3Conversion& job, const QString& file, const QString& name);

// Adds the track's ReplayGain values (see replay_gain.h) to the ID3v2 tag of `file`; a message
// naming it as `name` when they cannot be saved, else nothing. Audio that could not be measured
// gets none.
QString WriteTrackGain(const Loudness& loudness, const QString& file, const QString& name);
// The same for the album values of the album `album` that `file` belongs to.
QString WriteAlbumGain(const Loudness& album, const QString& file, const QString& name);

// The file extension a picture of MIME type `mime` is written as ("jpg", "gif", "png", "bmp");
// empty for a type none of them fits, which is not copied.
QString PictureSuffix(const QString& mime);
