#pragma once

// The program's options: the switches of a conversion run and the MP3 encoder settings, kept as
// strings under the program's settings key. A stored value that is missing or unusable reads as
// its default or as the nearest value offered, so the encoder never gets a setting it cannot use.

#include "core/conversion/engine/conversion_settings.h"
#include "core/list/destinations.h"

#include <QList>
#include <QString>

namespace platform {
class SettingsStore;
}

namespace options {

// The name pattern offered until the user writes one of their own.
inline constexpr char16_t kDefaultNamePattern[] = u"{albumartist}/{album}/{track:02} {title}";

inline constexpr int kDefaultSampleRate = 44100;
inline constexpr int kDefaultBitrate = 128;

// The MP3 sample rates offered (Hz), in the order they are listed.
const QList<int>& mp3SampleRates();
// The bitrates (kbit/s) offered at a sample rate, highest first: MPEG-1 bitrates from 32000 Hz
// up, those of MPEG-2 and 2.5 below.
QList<int> mp3Bitrates(int sampleRate);
// What the list offers for a wanted bitrate: the first (highest) one not above it, else the lowest.
int nearestBitrate(const QList<int>& offered, int wanted);

// "Mono" or "Stereo", the stored form and the list text.
QString mp3ModeText(Mp3Mode mode);

struct ProgramOptions {
    bool resetStatus = true;
    bool autoClear = false;
    bool showFinishMessage = true;
    // Files converted at once: 0 one per processor core, else 1 up to the cores.
    int filesAtOnce = 0;
    // The MP3 settings (the sample rate always one of mp3SampleRates(), the bitrate one of
    // mp3Bitrates at that rate), the tags' encoding and the chapters. The format is the main
    // window's and not kept here; each file's segments are chosen as it starts.
    ConversionSettings conversion{OutputFormat::Mp3,
                                  {kDefaultBitrate, kDefaultSampleRate, Mp3Mode::Stereo},
                                  true,
                                  ChapterHandling::Keep,
                                  ConversionSettings::kAutoSegments};

    // Where the outputs go besides the main window's folder choice (core/list/destinations.h):
    // an added folder's tree kept, what becomes of an output left from before, names from the
    // tags (the pattern is kept while they are off), folder pictures copied.
    bool keepFolderTree = true;
    ExistingOutput existingOutput = ExistingOutput::Replace;
    bool nameFromTags = false;
    QString namePattern = QString::fromUtf16(kDefaultNamePattern);
    bool copyFolderPictures = false;
    // Names that drives of other systems can hold (core/list/portable_name.h).
    PortableNames portableNames = PortableNames::Automatic;

    // The destination rule of a run writing `format` into `outputFolder` (empty: beside each
    // input).
    DestinationOptions destinationOptions(OutputFormat format, const QString& outputFolder) const;

    // Takes an offered sample rate (false and no change for any other); the bitrate moves to the
    // nearest one offered at the new rate, so it stays when that rate offers it too.
    bool setSampleRate(int rate);
    // Takes the bitrate nearest to `wanted` among those offered at the current sample rate.
    void setBitrate(int wanted);

    // Reads the values ResetStatus, AutoClear, ShowMessage, SaveUnicodeTag, mp3-freq, mp3-mode,
    // mp3-bitrate, FilesAtOnce, BookChapters, KeepFolders, ExistingOutput, NameFromTags,
    // NamePattern, CopyCovers, PortableNames, mp3-gapless, mp3-replaygain and CopyAllTags, in
    // this order.
    static ProgramOptions read(const platform::SettingsStore& settings);
    void write(platform::SettingsStore& settings) const;

    bool operator==(const ProgramOptions&) const = default;
};

// The processor cores of this machine, at least 1.
int processorCores();
// The workers a run uses for the choice "files converted at once": 0 one per core, else the
// choice, never more than the cores.
int workersFor(int filesAtOnce);

} // namespace options
