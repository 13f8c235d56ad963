#include "cli/info_command.h"

#include "cli/cli_options.h"
#include "cli/json_line.h"
#include "cli/progress_reporter.h"
#include "core/conversion/source_problem.h"
#include "core/list/input_file.h"
#include "core/tags/mp4tag.h"
#include "core/tags/raw_aac_analysis.h"

#include <cstdio>

int RunInfo(const CliOptions& options, ProgressReporter& reporter) {
    TMp4Tag mp4;
    RawAacAnalysis aac;
    int status = 0;
    for (const QString& file : options.files) {
        bool valid = false;
        const QString refused = RefusedNameReason(options, file);
        TInputFile entry;
        entry.FileName = file;
        if (refused.isEmpty())
            entry = ReadInputFile(file, mp4, aac, &valid);
        const QByteArray line = JsonLine()
                                    .add("file", entry.FileName)
                                    .add("track", static_cast<long long>(entry.Track))
                                    .add("trackText", entry.TrackText)
                                    .add("title", entry.Title)
                                    .add("artist", entry.Artist)
                                    .add("album", entry.Album)
                                    .add("year", entry.Year)
                                    .add("genre", entry.Genre)
                                    .add("comment", entry.Comment)
                                    .add("duration", static_cast<long long>(entry.Duration))
                                    .add("durationText", entry.DurationText)
                                    .add("valid", valid)
                                    .text();
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fputc('\n', stdout);
        if (!valid) {
            status = 1;
            QString reason = refused.isEmpty() ? SourceFileProblem(file) : refused;
            if (reason.isEmpty())
                reason = QStringLiteral("its tags cannot be read");
            reporter.message(QStringLiteral("quenby-cli: %1: %2").arg(file, reason));
        }
    }
    std::fflush(stdout);
    return status;
}
