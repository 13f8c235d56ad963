#pragma once

// How the files of a run are converted, whichever front end chose it: the window from its
// options and its format box, quenby-cli from its flags. Each file's request is made from it.

#include "core/conversion/engine/file_converter.h"

#include <QString>

struct ConversionSettings {
    // Segments chosen per file as it starts: the workers left idle shared among the files left.
    static constexpr int kAutoSegments = 0;

    OutputFormat format = OutputFormat::Mp3;
    Mp3Settings mp3;         // kbit/s, Hz, 0 mono or 1 stereo
    bool unicodeTags = true; // ID3v2 texts in UTF-16, else in the single-byte code page
    ChapterHandling chapters = ChapterHandling::None;
    int segments = 1; // pieces an MP3 is encoded in at once, or kAutoSegments

    bool operator==(const ConversionSettings&) const = default;
};

// "WAV" or "MP3", as the progress names the format.
QString formatName(OutputFormat format);

// The pieces each file gets when `freeWorkers` are idle and `filesLeft` files are left to start
// (counted up to the free workers): one at least.
int autoSegments(int freeWorkers, int filesLeft);

// The request for one file. The segments are passed on as chosen, kAutoSegments included.
FileConversionRequest makeRequest(const ConversionSettings& settings, const QString& source,
                                  const QString& destination, const QString& makerUrl);
