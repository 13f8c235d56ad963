#pragma once

// How the files of a run are converted, whichever front end chose it: the window from its
// options and its format box, quenby-cli from its flags. Each file's request carries it.

#include "core/conversion/tag_transfer.h"
#include "core/list/output_path.h"

// What to do with a book's chapters; the numbers are the stored values of the window's option.
enum class ChapterHandling {
    Keep = 0,  // an MP3 also gets them as chapter frames in its tag
    Split = 1, // one output per chapter, in a folder named after the destination
    None = 2,  // convert without them
};

struct ConversionSettings {
    // Segments chosen per file as it starts: the workers left idle shared among the files left.
    static constexpr int kAutoSegments = 0;

    OutputFormat format = OutputFormat::Mp3;
    Mp3Settings mp3;         // kbit/s, Hz, channel mode
    bool unicodeTags = true; // ID3v2 texts in UTF-16, else in the single-byte code page
    ChapterHandling chapters = ChapterHandling::None;
    int segments = 1; // pieces an MP3 is encoded in at once, or kAutoSegments
    // An MP3 gets every tag of its source with a place in ID3v2.3, else the list's fields only.
    bool allTags = true;

    bool operator==(const ConversionSettings&) const = default;
};

// The pieces each file gets when `freeWorkers` are idle and `filesLeft` files are left to start
// (counted up to the free workers): one at least.
int autoSegments(int freeWorkers, int filesLeft);
