#pragma once

#include "core/conversion/chapters.h"
#include "core/conversion/run_context.h"
#include "core/conversion/tag_transfer.h"
#include "core/list/input_file.h"
#include "core/list/output_path.h"
#include "core/tags/raw_aac_analysis.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

class RunControl;

// What to do with a book's chapters.
enum class ChapterHandling {
    None,  // convert without them
    Keep,  // an MP3 also gets them as chapter frames in its tag
    Split, // one output per chapter, in a folder named after the destination
};

// One file to convert and how.
struct FileConversionRequest {
    QString source;
    QString destination;
    OutputFormat format = OutputFormat::Mp3;
    Mp3Settings mp3;         // kbit/s, Hz, 0 mono or 1 stereo
    bool unicodeTags = true; // ID3v2 texts in UTF-16, else in the single-byte code page
    ChapterHandling chapters = ChapterHandling::None;
    int segments = 1; // pieces an MP3 is encoded in at once
    // The list entry whose tags an MP3 gets; none: the source's, read as the list reads a file
    // when it is added.
    std::optional<TInputFile> entry;
    QString makerUrl;   // written into the ID3v2 URL field
    QString tempFolder; // where cover pictures wait on their way into the tag; empty: the system's
    // Why the front end refuses the file before it is opened (a name it could not decode); the
    // file then fails with this reason. Empty when it does not.
    QString refusal;
};

struct FileConversionResult {
    // Skipped: left alone before any conversion (its output exists from before); only a front
    // end settles a file so, the converter never does.
    enum class Outcome { Converted, Failed, Stopped, Skipped };
    Outcome outcome = Outcome::Failed;
    // What was written: the destination, or the folder of a book's chapters. A stopped file
    // holds the part converted so far, unless there was an earlier output: that stays as it was.
    QString output;
    bool hadEarlierOutput = false; // the output was there before the conversion
    QString reason;                // why the file failed or was skipped
    QStringList warnings;          // what the user should know of a file converted anyway
    int segmentsUsed = 1;          // the pieces an MP3 was encoded in at once
    bool noChapters = false; // chapters were asked for, the source has none: converted without
};

// Converts one file at a time with its own tag components. The writers see it as their run:
// stop and pause come from the RunControl, progress goes to the callback given with the file.
class FileConverter : private RunContext {
public:
    // mp3WriteThreshold: the encoded MP3 bytes this converter keeps in memory before writing.
    explicit FileConverter(RunControl& control, std::size_t mp3WriteThreshold = kMp3WriteThreshold);

    using Progress = std::function<void(int percent)>;
    FileConversionResult convert(const FileConversionRequest& request,
                                 const Progress& progress = {});

private:
    WriteResult convertFile(const FileConversionRequest& request);
    // RunContext
    bool stopRequested() override;
    void waitWhilePaused() override;
    void setProgress(int percent) override;
    void reportError(const QString& message) override;
    void reportWarning(const QString& message) override { result_.warnings << message; }
    std::size_t mp3WriteThreshold() const override { return mp3WriteThreshold_; }

    RunControl& control_;
    const std::size_t mp3WriteThreshold_;
    RawAacAnalysis aac_;
    JobTagComponents tags_;

    const FileConversionRequest* request_ = nullptr;
    const Progress* progress_ = nullptr;
    int percent_ = -1;
    FileConversionResult result_;
};
