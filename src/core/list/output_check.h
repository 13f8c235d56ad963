#pragma once

#include "core/list/output_path.h"

#include <QString>

#include <functional>

// What stands at an output's name before a run writes it, as skip and update see it. A file
// counts as a finished output only when it is whole: a stopped run leaves the part it wrote at
// the name (an MP3 of half the song, a WAV of the samples so far), and that must never pass for
// a converted file.
enum class OutputState {
    Missing,    // nothing there, an empty file or a link to nothing: nothing worth keeping
    Whole,      // a regular file whose audio lasts as long as its input's
    Cut,        // a regular file that holds less (or other) audio than its input gives
    Folder,     // a folder has the name: no file can be written there
    NotRegular, // a device, a pipe or a socket
};

// The seconds of audio an output file holds: a WAV file's data, an MP3 file's frames (behind an
// ID3v2 tag, up to an ID3v1 tag). -1 when the file holds no audio of that format. Reads only the
// header of a WAV file, and the frame headers of an MP3 file.
double OutputSeconds(const QString& path, OutputFormat format);

// The state of `path`, links followed. `inputSeconds` is asked only when a non-empty regular
// file is there; it gives the length a conversion of the input makes, or a negative number when
// the input cannot be measured (it would fail to convert): then any such file counts as whole,
// since converting again could only fail and leave it as it is.
OutputState CheckOutput(const QString& path, OutputFormat format,
                        const std::function<double()>& inputSeconds);

// The next "NAME (n).ext" after `name` for an output whose name was taken: a name numbered
// already ("NAME (2).ext", as a run's destinations number them) counts on from its number, a
// year in brackets is no such number. `number` is 0 on the first call and keeps the count.
QString nextNumberedName(const QString& name, int& number);

// The length a conversion of the input gives, as cheaply as it can be told: an MP4 file's from
// its metadata (the audio is not opened), anything else's from the audio layer
// (AudioLengthSeconds). -1 when it cannot be told.
double InputSeconds(const QString& path);

// How far an output's length may stray from its input's and still count as whole: the encoder's
// delay and the padding of its last frame, with room to spare; a stopped file lacks far more.
constexpr double kWholeToleranceSeconds = 0.5;
