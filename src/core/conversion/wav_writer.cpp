/*
 * Decodes a stream block by block into a WAV file that stays pending until it is finished. The
 * header goes out first with empty sizes, the samples follow as the decoder delivers them, and the
 * sizes are patched in at the end. Once the output is open, failures end in fail(), which discards
 * it before reporting.
 */
#include "core/conversion/wav_writer.h"

#include "core/audio/audio_service.h"
#include "core/conversion/decode_problems.h"
#include "core/conversion/opened_source.h"
#include "core/conversion/output_file.h"
#include "core/conversion/pending_output.h"
#include "core/conversion/run_context.h"
#include "core/conversion/same_file.h"
#include "core/conversion/wav_header.h"

#include <QFile>

#include <algorithm>
#include <array>

namespace {

// At most this much is decoded between two checks for a stop: 2560 frames of 16-bit stereo, about
// 58 ms at 44100 Hz.
constexpr std::uint32_t kBlockSize = 10240;

// Ends a failed conversion: the temporary file goes, an earlier output stays as it was.
WriteResult fail(RunContext& run, PendingOutput& output, const QString& message) {
    output.discard();
    run.reportError(message);
    return WriteResult::Failed;
}

// The reason is read before fail() discards the output, and comes from the file only once that is
// open.
WriteResult failWrite(RunContext& run, PendingOutput& output) {
    const QString reason = output.isOpen() ? output.file().errorString() : output.errorString();
    return fail(run, output, writeFailureText(output.destination(), reason));
}

} // namespace

WriteResult ConvertToWav(RunContext& run, const QString& source, const QString& destination) {
    if (refusesOwnSource(run, source, destination))
        return WriteResult::Failed;
    OpenedSource opened(source);
    return ConvertToWav(run, opened, destination);
}

WriteResult ConvertToWav(RunContext& run, OpenedSource& source, const QString& destination) {
    const audio::Handle stream = source.stream();
    if (!stream)
        return WriteResult::Failed;
    audio::ChannelInfo info;
    float rate = 0;
    if (!audio::channelGetInfo(stream, &info) || !audio::channelGetRate(stream, &rate))
        return WriteResult::Failed;
    WavFormat format;
    format.channels = static_cast<std::uint16_t>(info.chans);
    format.sampleRate = static_cast<std::uint32_t>(rate);
    // The samples are written as decoded, so the header has to name the width the stream delivers.
    format.bitsPerSample = (info.flags & audio::kSample8Bits) ? 8 : 16;

    PendingOutput output(destination);
    if (!output.open())
        return failWrite(run, output);
    QFile& file = output.file();
    if (!writeAll(file, makeWavHeader(format)))
        return failWrite(run, output);

    WriteResult result = WriteResult::Done;
    std::array<char, kBlockSize> block;
    while (audio::channelIsActive(stream) != audio::Activity::Stopped) {
        if (run.stopRequested()) {
            // Leaves the loop instead of returning, so that a stopped file still gets its sizes
            // and is readable.
            result = WriteResult::Stopped;
            break;
        }
        const std::int32_t count = audio::channelGetData(stream, block.data(), kBlockSize);
        // A decoder that fails once will not recover; going on would spin forever.
        if (count < 0)
            return fail(run, output,
                        QStringLiteral("\"%1\" could not be decoded").arg(source.path()));
        if (count > 0 && !writeAll(file, block.data(), count))
            return failWrite(run, output);
        // Reached with a count of 0 too: an empty block is no error, and only the stream's own
        // state ends the loop.
        run.blockWritten();

        const std::int64_t length = audio::channelGetLength(stream);
        run.setFileProgress(audio::channelGetPosition(stream), length);
    }
    const QString cutShort = ReportDecodeProblems(run, stream);
    // A stopped run is short anyway, so only a run that reached its end fails for audio that was
    // cut short.
    if (result == WriteResult::Done && !cutShort.isEmpty())
        return fail(run, output, cutShort);

    // The order matters: samples out first, then the sizes taken from the resulting file, then the
    // patched fields out before the output is finished.
    if (!flushAll(file) || !writeWavSizes(file, file.size()) || !flushAll(file))
        return failWrite(run, output);
    return output.finish(run, result);
}
