#pragma once

#include "cli/cli_options.h"
#include "conversion/chapters.h"
#include "conversion/run_context.h"
#include "conversion/tag_transfer.h"
#include "tags/AAC.h"

#include <QString>

#include <cstdint>

class ProgressReporter;

// One worker of a batch: its own tag components and encoder settings, and the run context its
// writers see. Converts one file at a time; an MP3 in `segments` pieces at once.
class ConversionJob : public RunContext {
public:
    ConversionJob(const CliOptions& options, const QString& webAddress, int slot,
                  ProgressReporter& reporter, int segments = 1);

    // Converts source into destination; returns the writer's result (0, -1 or -2). A failure's
    // reason is in failureReason() afterwards.
    std::int32_t convert(int fileIndex, const QString& source, const QString& destination);
    QString failureReason() const { return failureReason_; }
    // What the last conversion wrote: its destination, or the folder of a book's chapters.
    QString output() const { return output_; }
    // The pieces the last MP3 was encoded in at once.
    int segmentsUsed() const { return segmentsUsed_; }

    // RunContext
    bool idle() const override;
    void setIdle() override { idle_ = true; }
    int fileIndex() const override { return fileIndex_; }
    int checkStopRequest() override;
    void setPosition(std::uint64_t position) override;
    void processEvents() override {}
    void reportError(const QString& message) override;
    void reportWarning(const QString& message) override;

private:
    std::int32_t addChapters(const std::vector<Chapter>& chapters, const QString& destination);

    const CliOptions& options_;
    const QString webAddress_;
    const int slot_;
    const int segments_;
    ProgressReporter& reporter_;

    TAAC aac_;
    JobTagComponents tags_;

    Mp3OptionTexts mp3Options_;
    int fileIndex_ = 0;
    QString source_;
    bool idle_ = false;
    QString failureReason_;
    QString output_;
    int segmentsUsed_ = 1;
};
