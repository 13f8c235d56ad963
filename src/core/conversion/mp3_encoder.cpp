/*
 * Decodes a source through a mixer stream that resamples and remixes it, and feeds the PCM to LAME
 * read by read, with the encoded bytes gathering in an Mp3OutputBuffer on their way to the output
 * file. The EncodeToMp3 overloads narrow to one Mp3Encoding per run. Arguments and source are
 * checked before the output is opened, so a refusal there creates no file. At the end the order is
 * fixed: LAME is flushed, the buffer is written out, the Info frame overwrites the start, and only
 * then is the loudness handed over.
 */
#include "core/conversion/mp3_encoder.h"

#include "core/audio/audio_service.h"
#include "core/audio/stream_handle.h"
#include "core/conversion/decode_problems.h"
#include "core/conversion/lame_encoder.h"
#include "core/conversion/loudness.h"
#include "core/conversion/opened_source.h"
#include "core/conversion/output_file.h"
#include "core/conversion/pending_output.h"
#include "core/conversion/run_context.h"
#include "core/conversion/same_file.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// In bytes: a read fills up to 51200 16-bit samples.
constexpr std::uint32_t kReadSize = 102400;

// LAME's DLL interface hands out its frame figures per call; the encoder works in 128 of them.
constexpr std::size_t kFramesPerCall = 128;

// Nearest integer, halves to even (the default rounding mode).
std::int64_t roundHalfEven(double value) {
    return static_cast<std::int64_t>(std::nearbyint(value));
}

// One encoding run: the streams, the encoder and the buffers it owns until it returns.
class Mp3Encoding {
public:
    Mp3Encoding(RunContext& run, PendingOutput& output, std::size_t writeThreshold,
                const Mp3StreamOptions& stream)
        : run_(run), output_(output), destination_(output.destination()),
          writeThreshold_(writeThreshold), stream_(stream) {}

    WriteResult encode(OpenedSource& source, std::int32_t bitrate, std::int32_t sampleRate,
                       std::int32_t mode, double percent);

private:
    bool flush(bool final);
    bool encodeRead(const std::int16_t* samples, std::size_t bytes);
    bool writeInfoFrame();
    WriteResult fail(const QString& message);

    RunContext& run_;
    PendingOutput& output_;
    QString destination_;
    std::size_t writeThreshold_;
    Mp3StreamOptions stream_;
    std::shared_ptr<LoudnessMeter> meter_;
    LameEncoder lame_;
    // The most input bytes one LAME call gets; it must be nonzero, or the loop in encodeRead would
    // not advance.
    std::size_t chunkBytes_ = 0; // S
    std::size_t roomNeeded_ = 0; // B
    Mp3OutputBuffer buffer_;
};

bool Mp3Encoding::flush(bool final) {
    QString error;
    if (FlushMp3Buffer(buffer_, roomNeeded_, final, output_.file(), destination_, &error,
                       writeThreshold_))
        return true;
    fail(error);
    return false;
}

// What was written goes with the output's temporary file, which the caller discards.
WriteResult Mp3Encoding::fail(const QString& message) {
    run_.reportError(message);
    return WriteResult::Failed;
}

// The stream is whole: its Info frame goes over the room kept for it at the start.
bool Mp3Encoding::writeInfoFrame() {
    if (lame_.infoFrameSize() == 0)
        return true;
    const std::vector<std::uint8_t> frame = lame_.infoFrame();
    if (frame.empty()) {
        fail(QStringLiteral("MP3 encoding of \"%1\" failed").arg(destination_));
        return false;
    }
    QFile& file = output_.file();
    // The stream starts at byte 0 of the file, so the frame is written there; the position then
    // returns to the end, so that later writes append instead of overwriting audio.
    const qint64 end = file.pos();
    if (!file.seek(0) ||
        !writeAll(file, reinterpret_cast<const char*>(frame.data()), qint64(frame.size())) ||
        !flushAll(file) || !file.seek(end)) {
        fail(writeFailureText(destination_, file.errorString()));
        return false;
    }
    return true;
}

bool Mp3Encoding::encodeRead(const std::int16_t* samples, std::size_t bytes) {
    // The meter hears the resampled, remixed samples that LAME gets, not the source's own.
    if (meter_)
        meter_->add(samples, bytes / 2);
    // Offsets count bytes, hence the halving for sample positions. At 22050 Hz mono chunkBytes_ is
    // 576 x 128 = 73728, so a full read goes in as 73728 and then 28672 bytes; with MPEG-1 output
    // a read fits into one chunk.
    for (std::size_t offset = 0; offset < bytes; offset += chunkBytes_) {
        const std::size_t chunk = std::min(chunkBytes_, bytes - offset);
        // Room is made before each call, because LAME writes straight into the buffer; this may
        // also send the waiting bytes to the disk.
        if (!flush(false))
            return false;
        const long written =
            lame_.encode(samples + offset / 2, chunk / 2, buffer_.current(), buffer_.room());
        if (written < 0) {
            fail(QStringLiteral("MP3 encoding of \"%1\" failed").arg(destination_));
            return false;
        }
        buffer_.advance(std::size_t(written));
    }
    return true;
}

WriteResult Mp3Encoding::encode(OpenedSource& source, std::int32_t bitrate, std::int32_t sampleRate,
                                std::int32_t mode, double percent) {
    // Refusals up to the opening of the output return Failed without a message to the run from
    // here.
    if (mode < LameEncoder::Mono || mode > LameEncoder::DualChannel)
        return WriteResult::Failed;
    const std::uint32_t channels = mode == LameEncoder::Mono ? 1 : 2;
    if (sampleRate <= 0 || bitrate <= 0 ||
        !lame_.open(sampleRate, int(channels), mode, bitrate, stream_.infoFrame))
        return WriteResult::Failed;
    if (stream_.loudness)
        meter_ = std::make_shared<LoudnessMeter>(sampleRate, int(channels));
    // MPEG-1 stereo gives 2304 x 128 = 294912 bytes of input and (1440 + 7200) x 128 = 1105920
    // bytes of room, well within one 15 MiB step. Both figures depend on the output rate, so LAME
    // has to be open first.
    chunkBytes_ = lame_.samplesPerFrame() * kFramesPerCall;
    roomNeeded_ = lame_.frameOutputBound() * kFramesPerCall;
    // Written as a negated range so that NaN is refused too.
    if (!(percent >= 0 && percent <= 100))
        return WriteResult::Failed;

    std::vector<std::int16_t> readBuffer(kReadSize / 2);

    const audio::Handle sourceStream = source.stream();
    audio::ChannelInfo sourceInfo;
    if (!sourceStream || !audio::channelGetInfo(sourceStream, &sourceInfo) ||
        sourceInfo.chans == 0 || sourceInfo.freq == 0)
        return WriteResult::Failed;
    // The mixer delivers the rate and channel count LAME was opened with, whatever the source has.
    StreamHandle mixer(audio::mixerStreamCreate(std::uint32_t(sampleRate), channels,
                                                audio::kStreamDecode | audio::kMixerEnd));
    if (!mixer || !audio::mixerStreamAddChannel(mixer.get(), sourceStream, 0))
        return WriteResult::Failed;
    if (!output_.open())
        return fail(writeFailureText(destination_, output_.errorString()));

    // The PCM bytes the mixer is expected to deliver, and how many of them to encode. A source
    // whose length is unknown is encoded to its end, without progress.
    const std::int64_t sourceLength = audio::channelGetLength(sourceStream);
    const bool lengthKnown = sourceLength >= 0;
    // For example, 960000 bytes of 48 kHz mono going to 44.1 kHz stereo give 960000 x 2 x 0.91875
    // = 1764000; at 50 percent the limit is 882000. With an unknown length both values mean
    // nothing and go unused.
    const std::int64_t expected =
        roundHalfEven(double(sourceLength) * (double(channels) / sourceInfo.chans) *
                      (double(sampleRate) / sourceInfo.freq));
    const std::int64_t limit = roundHalfEven(double(expected) * percent / 100);
    std::int64_t total = 0;

    WriteResult result = WriteResult::Done;
    // The limit is tested between reads, so the last read is encoded whole: a limit of 882000
    // bytes takes nine full reads, 921600 bytes. With a known length, 0 percent reads nothing.
    while (audio::channelIsActive(mixer.get()) != audio::Activity::Stopped &&
           (!lengthKnown || total < limit)) {
        // Leaves the loop instead of returning, so that the flushing below still runs on what was
        // encoded.
        if (run_.stopRequested()) {
            result = WriteResult::Stopped;
            break;
        }
        const std::int32_t count = audio::channelGetData(mixer.get(), readBuffer.data(), kReadSize);
        if (count < 0)
            return fail(QStringLiteral("\"%1\" could not be decoded").arg(source.path()));
        total += count;
        if (!encodeRead(readBuffer.data(), std::size_t(count)))
            return WriteResult::Failed;
        if (lengthKnown)
            run_.setFileProgress(total, limit);
        run_.blockWritten();
    }
    // Decode problems are collected even after a stop, but they turn only an otherwise finished
    // run into a failure.
    const QString cutShort = ReportDecodeProblems(run_, sourceStream);
    if (result == WriteResult::Done && !cutShort.isEmpty())
        return fail(cutShort);

    // The bytes LAME still holds need room too, so this comes before LAME's own flush; the final
    // one then writes everything and frees the buffer.
    if (!flush(false))
        return WriteResult::Failed;
    const long written = lame_.flush(buffer_.current(), buffer_.room());
    if (written < 0)
        return fail(QStringLiteral("MP3 encoding of \"%1\" failed").arg(destination_));
    buffer_.advance(std::size_t(written));
    if (!flush(true) || !writeInfoFrame())
        return WriteResult::Failed;
    // Reached only without a failure, so a failed run adds nothing to the caller's loudness, while
    // a stopped one adds what was encoded.
    if (meter_)
        stream_.loudness->add(meter_);
    run_.blockWritten();
    return result;
}

} // namespace

WriteResult EncodeToMp3(RunContext& run, const QString& source, PendingOutput& output,
                        std::int32_t bitrate, std::int32_t sampleRate, std::int32_t mode,
                        double percent, std::size_t writeThreshold,
                        const Mp3StreamOptions& stream) {
    if (!QFileInfo::exists(source))
        return WriteResult::Failed;
    if (refusesOwnSource(run, source, output.destination()))
        return WriteResult::Failed;
    OpenedSource opened(source);
    return EncodeToMp3(run, opened, output, bitrate, sampleRate, mode, percent, writeThreshold,
                       stream);
}

WriteResult EncodeToMp3(RunContext& run, OpenedSource& source, PendingOutput& output,
                        std::int32_t bitrate, std::int32_t sampleRate, std::int32_t mode,
                        double percent, std::size_t writeThreshold,
                        const Mp3StreamOptions& stream) {
    // The run's workers share one buffer's worth of memory.
    Mp3Encoding encoding(run, output, std::min(writeThreshold, run.mp3WriteThreshold()), stream);
    return encoding.encode(source, bitrate, sampleRate, mode, percent);
}

WriteResult EncodeToMp3(RunContext& run, const QString& source, const QString& destination,
                        std::int32_t bitrate, std::int32_t sampleRate, std::int32_t mode,
                        double percent, std::size_t writeThreshold,
                        const Mp3StreamOptions& stream) {
    PendingOutput output(destination);
    return output.finish(run, EncodeToMp3(run, source, output, bitrate, sampleRate, mode, percent,
                                          writeThreshold, stream));
}
