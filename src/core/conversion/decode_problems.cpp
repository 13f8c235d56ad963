/*
 * Turns the decoder's report on a stream into messages: damaged ranges go to the run as warnings,
 * while audio that ends early comes back as the returned text, empty when there is nothing to
 * tell.
 */
#include "core/conversion/decode_problems.h"

#include "core/conversion/run_context.h"

#include <limits>

namespace {

QString seconds(double value) {
    return QString::number(value, 'f', 1) + QStringLiteral(" s");
}

} // namespace

QString ReportDecodeProblems(RunContext& run, audio::Handle stream) {
    return ReportDecodeProblems(run, stream, -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::infinity());
}

QString ReportDecodeProblems(RunContext& run, audio::Handle stream, double from, double to) {
    audio::DecodeReport report;
    if (!audio::channelGetDecodeReport(stream, &report))
        return {};
    for (const audio::DecodeReport::Range& range : report.damaged) {
        // Only the range's start counts, so neighbouring spans do not both report it: damage from
        // 9 to 12 belongs to the span 0 to 10, not to 10 to 20.
        if (range.from < from || range.from >= to)
            continue;
        run.reportWarning(QStringLiteral("damaged audio from %1 to %2 was replaced by silence")
                              .arg(seconds(range.from), seconds(range.to)));
    }
    if (report.endedAt < 0)
        return {};
    return QStringLiteral("the audio ends at %1 of %2; the file is cut short")
        .arg(seconds(report.endedAt), seconds(report.statedLength));
}
