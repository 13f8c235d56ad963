#pragma once

#include "core/conversion/chapters.h"
#include "core/conversion/engine/conversion_settings.h"
#include "core/conversion/run_context.h"
#include "core/conversion/tag_transfer.h"
#include "core/tags/raw_aac_analysis.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class RunControl;

// What became of a file of a run, numbered as the list's EntryStatus.
enum class FileOutcome : std::uint8_t {
    NotStarted = 0, // the run ended before the file started
    Converted = 1,
    Failed = 2,
    Stopped = 3,
    Skipped = 4, // left alone before any conversion (its output exists from before)
};

// One file to convert and how.
struct FileConversionRequest {
    QString source;
    QString destination;
    // How; kAutoSegments is replaced by a number before the file reaches the engine.
    ConversionSettings settings;
    QString makerUrl; // written into the ID3v2 URL field
    // Why the front end refuses the file before it is opened (a name it could not decode); the
    // file then fails with this reason. Empty when it does not.
    QString refusal;
    // Both an earlier output and the new one are kept: the destination is taken at the final
    // step only where nothing is, or the next free number (another run may write into the same
    // folder at the same time).
    bool claimNewName = false;
};

struct FileConversionResult {
    // Skipped and NotStarted are settled by the run, never by the converter.
    using Outcome = FileOutcome;
    Outcome outcome = Outcome::Failed;
    // What was written: the destination, or the folder of a book's chapters. A stopped file
    // holds the part converted so far, unless there was an earlier output: that stays as it was.
    QString output;
    bool hadEarlierOutput = false; // the output was there before the conversion
    QString reason;                // why the file failed or was skipped
    QStringList warnings;          // what the user should know of a file converted anyway
    int segmentsUsed = 1;          // the pieces an MP3 was encoded in at once
    bool noChapters = false; // chapters were asked for, the source has none: converted without
    // With ReplayGain Album, the loudness of an MP3 converted whole (a split book is its own
    // album and has none).
    std::shared_ptr<const Loudness> loudness;
};

// Converts one file at a time with its own tag components. The writers see it as their run:
// stop and pause come from the RunControl, progress goes to the callback given with the file.
class FileConverter : private RunContext {
public:
    // mp3WriteThreshold: the encoded MP3 bytes this converter keeps in memory before writing.
    explicit FileConverter(RunControl& control, std::size_t mp3WriteThreshold = kMp3WriteThreshold);

    using Progress = std::function<void(int percent)>;
    // Told the length of the source's audio in seconds (-1 when unknown) once it is opened; a
    // refused file is never opened.
    using Opened = std::function<void(double seconds)>;
    FileConversionResult convert(const FileConversionRequest& request,
                                 const Progress& progress = {}, const Opened& opened = {});

private:
    WriteResult convertFile(const FileConversionRequest& request, const Opened& opened);
    // RunContext
    bool stopRequested() override;
    void waitWhilePaused() override;
    void setProgress(int percent) override;
    void reportError(const QString& message) override;
    void reportWarning(const QString& message) override { result_.warnings << message; }
    bool claimsNewName() const override { return request_ && request_->claimNewName; }
    void outputNamed(const QString& path) override;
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
