/*
 * Writes one JSON line to standard output for each file named or found, and sends complaints to
 * the reporter. The arguments are first expanded into one flat list, then its files are read in
 * turn, and the unreadable folders are reported last. A file that is refused or cannot be read
 * still gets its line, with valid false, and makes the exit status 1.
 */
#include "cli/info_command.h"

#include "cli/cli_options.h"
#include "cli/input_arguments.h"
#include "cli/json_line.h"
#include "cli/progress_reporter.h"
#include "core/conversion/source_problem.h"
#include "core/list/input_file.h"
#include "core/tags/mp4tag.h"
#include "core/tags/raw_aac_analysis.h"
#include "core/util/path_text.h"

#include <QSet>

#include <cstdio>

int RunInfo(const CliOptions& options, ProgressReporter& reporter) {
    // Both readers are handed to every ReadInputFile call below instead of being made anew for
    // each file.
    TMp4Tag mp4;
    RawAacAnalysis aac;
    int status = 0;
    // A folder is searched as for a conversion: one line for each input file below it. Each
    // argument on its own, so a file named twice gets its line twice, as it always did.
    QStringList files, unreadableFolders;
    QSet<QString> notUtf8; // found in a folder, not to be opened by name
    for (const QString& argument : options.files) {
        const InputArguments inputs = ExpandInputArguments({argument});
        for (const DestinationSource& input : inputs.sources)
            files << input.path;
        // Listed as well as put into the set: the list gives them their output line, the set the
        // reason for refusing them.
        files << inputs.notUtf8Files;
        for (const QString& file : inputs.notUtf8Files)
            notUtf8.insert(file);
        unreadableFolders << inputs.unreadableFolders;
        // Only a message: an empty folder leaves the status at 0.
        for (const QString& folder : inputs.emptyFolders)
            reporter.message(QStringLiteral("quenby-cli: %1 holds no input files").arg(folder));
    }
    for (const QString& file : std::as_const(files)) {
        bool valid = false;
        // Names found in folders are looked up in the local set, those from the command line in
        // the options.
        const QString refused =
            notUtf8.contains(file) ? notUtf8Reason() : RefusedNameReason(options, file);
        TInputFile entry;
        entry.FileName = file;
        // A refused file is not opened; its line carries the name and otherwise the entry's
        // initial values.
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
            // SourceFileProblem is asked only about files that were tried; the general text serves
            // when it finds nothing.
            QString reason = refused.isEmpty() ? SourceFileProblem(file) : refused;
            if (reason.isEmpty())
                reason = QStringLiteral("its tags cannot be read");
            reporter.message(QStringLiteral("quenby-cli: %1: %2").arg(file, reason));
        }
    }
    // One unreadable folder makes the status 1 even if every file was read.
    for (const QString& folder : std::as_const(unreadableFolders)) {
        status = 1;
        reporter.message(QStringLiteral("quenby-cli: %1: the folder cannot be read").arg(folder));
    }
    std::fflush(stdout);
    return status;
}
