#include "core/conversion/segmented_mp3.h"

#include "core/audio/audio_service.h"
#include "core/audio/stream_handle.h"
#include "core/conversion/decode_problems.h"
#include "core/conversion/lame_encoder.h"
#include "core/conversion/loudness.h"
#include "core/conversion/mp3_encoder.h"
#include "core/conversion/mp3_info_frame.h"
#include "core/conversion/mp3_piece_encoder.h"
#include "core/conversion/mp3_seam_join.h"
#include "core/conversion/opened_source.h"
#include "core/conversion/output_file.h"
#include "core/conversion/pending_output.h"
#include "core/conversion/run_context.h"
#include "core/util/hidden_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <span>
#include <thread>
#include <vector>

namespace {

// Frames a piece encodes before its share: enough for LAME's bit reservoir, psychoacoustic
// history and loudness tracking to reach the state the serial encoder has there.
constexpr std::int64_t kWarmUpFrames = 48;
// Frames after the nominal cut where a seam may be made, and a margin past them so that the
// frames looked at do not feel the end of the piece's input.
constexpr int kSeamSearch = 24;
constexpr std::int64_t kTailMargin = 4;
// Decoding costs about this much of what encoding the same audio costs. Each piece decodes the
// book from its start (see openPiece), so later pieces get shorter shares to end together.
constexpr double kDecodeCost = 0.04;
// Seeks in the decoder stay exact up to this far ahead.
constexpr std::int64_t kExactHopSeconds = 10;
// Shorter pieces gain nothing.
constexpr double kMinPieceSeconds = 10;
constexpr std::uint32_t kReadSize = 102400;
constexpr auto kPollInterval = std::chrono::milliseconds(50);

// The frame grid of the whole stream.
struct Grid {
    int outRate = 0;
    int sourceRate = 0;
    int channels = 0;
    int sourceChannels = 0;
    std::int64_t frameSamples = 0; // per channel
    std::int64_t unit = 1;         // frames between possible piece starts
    std::int64_t totalSamples = 0; // of the output, per channel
};

// LAME pads frames to keep the exact bitrate in a rhythm that repeats every `period` frames;
// a piece that starts on that rhythm pads its frames as the whole stream does.
std::int64_t paddingPeriod(int outRate, int bitrateKbps) {
    const std::int64_t factor = outRate >= 32000 ? 144000 : 72000;
    const std::int64_t fraction = factor * bitrateKbps % outRate;
    return fraction == 0 ? 1 : outRate / std::gcd<std::int64_t>(fraction, outRate);
}

struct PieceJob {
    std::int64_t firstFrame = 0;
    std::int64_t endSample = -1; // of the output; -1: to the end of the audio
    std::int64_t shareStart = 0;
    std::int64_t shareEnd = 0;
    Mp3PieceEncoder encoder;
    // The encoded piece: a long book's pieces need not fit in memory, so they wait in files
    // beside the destination until they are joined, and are read from there mapped.
    std::unique_ptr<QTemporaryFile> file;
    std::span<const std::uint8_t> encoded;
    QByteArray loaded;                 // where the file cannot be mapped
    std::atomic<std::int64_t> done{0}; // output samples encoded
    std::int64_t expected = 0;
    StreamHandle ownSource; // a later piece's own opening of the file
    audio::Handle source = 0;
    StreamHandle mixer;
    QString error;
    bool endedEarly = false;
    std::shared_ptr<LoudnessMeter> meter; // of the piece's share
};

class SegmentedEncoding {
public:
    SegmentedEncoding(RunContext& run, OpenedSource& source, PendingOutput& output,
                      const Mp3StreamOptions& stream)
        : run_(run), source_(source), output_(output), destination_(output.destination()),
          stream_(stream) {}

    // False (nothing done) when the pieces cannot be made exact; the caller encodes serially.
    bool plan(int bitrate, int sampleRate, int mode, int segments);
    WriteResult encode(int bitrate, int mode, int* used);

private:
    void work(PieceJob& piece, int bitrate, int mode);
    bool openPiece(PieceJob& piece);
    bool createFiles();
    bool spill(PieceJob& piece, std::size_t atLeast);
    bool mapFile(PieceJob& piece);
    void waitForPieces();
    void measure(PieceJob& piece, const std::int16_t* samples, std::int64_t count);
    WriteResult writeOut(const Mp3Join* join, std::span<const std::uint8_t> bytes);
    WriteResult writeJoined(const Mp3Join& join);
    bool writeInfoFrame(const std::vector<std::uint8_t>& frame);
    WriteResult fail(const QString& message);

    RunContext& run_;
    OpenedSource& source_;
    PendingOutput& output_;
    QString destination_;
    Mp3StreamOptions stream_;
    Grid grid_;
    std::vector<std::unique_ptr<PieceJob>> pieces_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable finished_;
    // Pieces still encoding; changed under mutex_, atomic as the sanitizer does not always see the
    // mutex taken back after a timed wait.
    std::atomic<int> running_{0};
};

bool SegmentedEncoding::plan(int bitrate, int sampleRate, int mode, int segments) {
    const int channels = mode == LameEncoder::Mono ? 1 : 2;
    LameEncoder probe;
    if (segments < 2 || !probe.open(sampleRate, channels, mode, bitrate) ||
        probe.outputSampleRate() != sampleRate)
        return false;
    // The source's opening tells its format and length; its stream stays at its start for the
    // first piece.
    const audio::Handle source = source_.stream();
    audio::ChannelInfo info;
    if (!source || !audio::channelGetInfo(source, &info) || info.freq == 0 || info.chans == 0)
        return false;
    StreamHandle mixer(audio::mixerStreamCreate(std::uint32_t(sampleRate), std::uint32_t(channels),
                                                audio::kStreamDecode | audio::kMixerEnd));
    if (!mixer || !audio::mixerStreamAddChannel(mixer.get(), source, 0))
        return false;
    const std::int64_t length = audio::channelGetLength(mixer.get());
    if (length <= 0)
        return false;

    grid_.outRate = sampleRate;
    grid_.sourceRate = int(info.freq);
    grid_.channels = channels;
    grid_.sourceChannels = int(info.chans);
    grid_.frameSamples = std::int64_t(probe.samplesPerFrame()) / channels;
    grid_.totalSamples = length / (2 * channels);
    // A piece starts where the output's sample is a whole source sample, on the padding rhythm.
    const std::int64_t aligned =
        sampleRate / std::gcd<std::int64_t>(sampleRate, grid_.frameSamples * grid_.sourceRate);
    grid_.unit = std::lcm(aligned, paddingPeriod(sampleRate, bitrate));

    const std::int64_t frames = (grid_.totalSamples + grid_.frameSamples - 1) / grid_.frameSamples;
    const std::int64_t overhead = kWarmUpFrames + grid_.unit + kSeamSearch + kTailMargin;
    const auto minFrames = std::max<std::int64_t>(
        4 * overhead, std::int64_t(kMinPieceSeconds * sampleRate) / grid_.frameSamples);
    const std::int64_t count = std::min<std::int64_t>(segments, frames / minFrames);
    if (count < 2)
        return false;
    // Equal work: piece i decodes up to its share (kDecodeCost each frame) and encodes its share.
    std::vector<std::int64_t> cuts{0};
    const double keep = 1 - kDecodeCost;
    const double unitWork = double(frames) * kDecodeCost / (1 - std::pow(keep, double(count)));
    for (std::int64_t i = 1; i < count; ++i)
        cuts.push_back(std::int64_t(unitWork * (1 - std::pow(keep, double(i))) / kDecodeCost));
    cuts.push_back(frames);
    for (std::int64_t i = 0; i < count; ++i) {
        auto piece = std::make_unique<PieceJob>();
        piece->shareStart = cuts[std::size_t(i)];
        piece->shareEnd = cuts[std::size_t(i) + 1];
        if (i > 0)
            piece->firstFrame = (piece->shareStart - kWarmUpFrames) / grid_.unit * grid_.unit;
        if (i + 1 < count)
            piece->endSample = (piece->shareEnd + kSeamSearch + kTailMargin) * grid_.frameSamples;
        const std::int64_t end = piece->endSample < 0 ? grid_.totalSamples : piece->endSample;
        piece->expected = end - piece->firstFrame * grid_.frameSamples;
        pieces_.push_back(std::move(piece));
    }
    return true;
}

bool SegmentedEncoding::openPiece(PieceJob& piece) {
    // The first piece starts where the source's stream is; the others decode on their own
    // threads, each with a decoder of its own reading the source's one opening.
    if (&piece == pieces_.front().get()) {
        piece.source = source_.stream();
    } else {
        piece.ownSource.reset(audio::OpenAudioStream(source_.file(), true, false));
        piece.source = piece.ownSource.get();
    }
    if (!piece.source)
        return false;
    // The piece's audio must be the very samples the whole stream has there. A decoder that
    // jumps far restarts cold, and an AAC decoder's noise substitution then draws other noise;
    // so the decoder goes there in short hops, each of which decodes the way forward.
    const std::int64_t target =
        piece.firstFrame * grid_.frameSamples * grid_.sourceRate / grid_.outRate;
    const std::int64_t hop = kExactHopSeconds * grid_.sourceRate;
    const auto blockAlign = std::uint64_t(grid_.sourceChannels) * 2;
    for (std::int64_t at = std::min(hop, target); at > 0; at = std::min(at + hop, target)) {
        if (stop_.load() ||
            !audio::channelSetPosition(piece.source, std::uint64_t(at) * blockAlign))
            return false;
        if (at == target)
            break;
    }
    piece.mixer.reset(audio::mixerStreamCreate(std::uint32_t(grid_.outRate),
                                               std::uint32_t(grid_.channels),
                                               audio::kStreamDecode | audio::kMixerEnd));
    return piece.mixer && audio::mixerStreamAddChannel(piece.mixer.get(), piece.source, 0);
}

bool SegmentedEncoding::createFiles() {
    const QFileInfo destination(destination_);
    const QString pattern = QDir(destination.absolutePath())
                                .filePath(QFile::decodeName(hiddenName(
                                    QFile::encodeName(destination.fileName()), "XXXXXX.part")));
    for (const auto& piece : pieces_) {
        piece->file = std::make_unique<QTemporaryFile>(pattern);
        if (!piece->file->open()) {
            run_.reportError(writeFailureText(destination_, piece->file->errorString()));
            return false;
        }
    }
    return true;
}

bool SegmentedEncoding::spill(PieceJob& piece, std::size_t atLeast) {
    if (piece.encoder.passTo(*piece.file, atLeast))
        return true;
    piece.error = writeFailureText(destination_, piece.file->errorString());
    return false;
}

bool SegmentedEncoding::mapFile(PieceJob& piece) {
    if (!flushAll(*piece.file)) {
        piece.error = writeFailureText(destination_, piece.file->errorString());
        return false;
    }
    const qint64 size = piece.file->size();
    if (size == 0)
        return true;
    if (const uchar* bytes = piece.file->map(0, size)) {
        piece.encoded = {bytes, std::size_t(size)};
        return true;
    }
    // Not every file system maps files: then the piece is read back into memory.
    if (!piece.file->seek(0) || (piece.loaded = piece.file->readAll()).size() != size) {
        piece.error = writeFailureText(destination_, piece.file->errorString());
        return false;
    }
    piece.encoded = {reinterpret_cast<const std::uint8_t*>(piece.loaded.constData()),
                     std::size_t(size)};
    return true;
}

void SegmentedEncoding::work(PieceJob& piece, int bitrate, int mode) {
    const std::int64_t blockAlign = 2 * grid_.channels;
    std::vector<std::int16_t> buffer(kReadSize / 2);
    if (stream_.loudness)
        piece.meter = std::make_shared<LoudnessMeter>(grid_.outRate, grid_.channels);
    if (!openPiece(piece) ||
        !piece.encoder.open(grid_.outRate, grid_.channels, mode, bitrate, stream_.infoFrame)) {
        piece.error = QStringLiteral("\"%1\" could not be decoded").arg(source_.path());
    } else {
        std::int64_t left = piece.endSample < 0 ? -1 : piece.expected;
        while (left != 0 && !stop_.load()) {
            // A paused run holds every piece, as it holds a file encoded in one.
            run_.waitWhilePaused();
            if (stop_.load())
                break;
            const auto wanted = std::uint32_t(
                left < 0 ? kReadSize : std::min<std::int64_t>(kReadSize, left * blockAlign));
            const std::int32_t count =
                audio::channelGetData(piece.mixer.get(), buffer.data(), wanted);
            if (count < 0) {
                piece.error = QStringLiteral("\"%1\" could not be decoded").arg(source_.path());
                break;
            }
            if (count == 0) {
                piece.endedEarly = left > 0;
                break;
            }
            if (!piece.encoder.encode(buffer.data(), std::size_t(count) / 2)) {
                piece.error = QStringLiteral("MP3 encoding of \"%1\" failed").arg(destination_);
                break;
            }
            if (!spill(piece, Mp3PieceEncoder::kBatchBytes))
                break;
            const std::int64_t samples = count / blockAlign;
            if (piece.meter)
                measure(piece, buffer.data(), samples);
            piece.done.fetch_add(samples);
            if (left > 0)
                left -= samples;
        }
        if (piece.error.isEmpty() && !piece.encoder.finish())
            piece.error = QStringLiteral("MP3 encoding of \"%1\" failed").arg(destination_);
        if (piece.error.isEmpty() && spill(piece, 0))
            mapFile(piece);
    }
    std::lock_guard lock(mutex_);
    --running_;
    finished_.notify_all();
}

// Each piece measures the samples of its share only, so the pieces together measure every
// sample of the file once.
void SegmentedEncoding::measure(PieceJob& piece, const std::int16_t* samples, std::int64_t count) {
    const std::int64_t at = piece.firstFrame * grid_.frameSamples + piece.done.load();
    const bool first = &piece == pieces_.front().get();
    const bool last = &piece == pieces_.back().get();
    const std::int64_t from = first ? 0 : piece.shareStart * grid_.frameSamples;
    const std::int64_t to = last ? at + count : piece.shareEnd * grid_.frameSamples;
    const std::int64_t begin = std::max(at, from);
    const std::int64_t end = std::min(at + count, to);
    if (begin < end)
        piece.meter->add(samples + (begin - at) * grid_.channels,
                         std::size_t((end - begin) * grid_.channels));
}

void SegmentedEncoding::waitForPieces() {
    std::int64_t total = 0;
    for (const auto& piece : pieces_)
        total += piece->expected;
    std::unique_lock lock(mutex_);
    while (running_ > 0) {
        // On the system clock: a steady-clock wait goes through pthread_cond_clockwait, which
        // this toolchain's ThreadSanitizer does not follow, so it would lose track of the mutex.
        finished_.wait_until(lock, std::chrono::system_clock::now() + kPollInterval);
        lock.unlock();
        // The run is asked from this thread only; the pieces see one flag.
        if (!stop_.load() && run_.stopRequested())
            stop_.store(true);
        std::int64_t done = 0;
        for (const auto& piece : pieces_)
            done += piece->done.load();
        run_.setFileProgress(done, total);
        run_.blockWritten();
        lock.lock();
    }
}

WriteResult SegmentedEncoding::fail(const QString& message) {
    run_.reportError(message);
    return WriteResult::Failed;
}

// Writes the joined stream, or else `bytes`, into the output (which the caller ends).
WriteResult SegmentedEncoding::writeOut(const Mp3Join* join, std::span<const std::uint8_t> bytes) {
    QFile& file = output_.file();
    const auto sink = [&file](const std::uint8_t* data, std::size_t size) {
        return writeAll(file, reinterpret_cast<const char*>(data), qint64(size));
    };
    if (!(join ? join->write(sink) : sink(bytes.data(), bytes.size())) || !flushAll(file))
        return fail(writeFailureText(destination_, file.errorString()));
    return WriteResult::Done;
}

bool SegmentedEncoding::writeInfoFrame(const std::vector<std::uint8_t>& frame) {
    QFile& file = output_.file();
    const qint64 end = file.pos();
    if (frame.empty() || !file.seek(0) ||
        !writeAll(file, reinterpret_cast<const char*>(frame.data()), qint64(frame.size())) ||
        !flushAll(file) || !file.seek(end)) {
        fail(frame.empty() ? QStringLiteral("MP3 encoding of \"%1\" failed").arg(destination_)
                           : writeFailureText(destination_, file.errorString()));
        return false;
    }
    return true;
}

// The joined stream behind the first piece's Info frame, which then tells the whole stream's
// frames, bytes, padding and CRC.
WriteResult SegmentedEncoding::writeJoined(const Mp3Join& join) {
    const LameEncoder& lame = pieces_.front()->encoder.lame();
    std::vector<std::uint8_t> frame = lame.infoFrame();
    QFile& file = output_.file();
    Mp3InfoTotals totals;
    const auto sink = [&](const std::uint8_t* data, std::size_t size) {
        totals.musicCrc = Mp3Crc16(data, size, totals.musicCrc);
        totals.bytes += std::uint32_t(size);
        return writeAll(file, reinterpret_cast<const char*>(data), qint64(size));
    };
    if (!frame.empty() && !sink(frame.data(), frame.size()))
        return fail(writeFailureText(destination_, file.errorString()));
    totals.musicCrc = 0;
    if (!join.write(sink) || !flushAll(file))
        return fail(writeFailureText(destination_, file.errorString()));
    const PieceJob& last = *pieces_.back();
    const std::int64_t samples = last.firstFrame * grid_.frameSamples + last.done.load();
    totals.frames = std::uint32_t(join.frames());
    totals.delay = lame.encoderDelay();
    totals.padding = int(std::int64_t(totals.frames) * grid_.frameSamples - totals.delay - samples);
    if (!SetInfoTotals(frame, totals))
        frame.clear();
    return writeInfoFrame(frame) ? WriteResult::Done : WriteResult::Failed;
}

WriteResult SegmentedEncoding::encode(int bitrate, int mode, int* used) {
    if (!output_.open())
        return fail(writeFailureText(destination_, output_.errorString()));
    if (!createFiles())
        return WriteResult::Failed;
    std::vector<std::thread> threads;
    running_ = int(pieces_.size());
    for (const auto& piece : pieces_)
        threads.emplace_back([this, &piece, bitrate, mode] { work(*piece, bitrate, mode); });
    waitForPieces();
    for (std::thread& thread : threads)
        thread.join();

    if (stop_.load()) {
        // The first piece, as far as it got, is a shorter complete MP3, as a stopped serial
        // encoding leaves it.
        const PieceJob& first = *pieces_.front();
        if (!first.error.isEmpty())
            return fail(first.error);
        if (writeOut(nullptr, first.encoded) != WriteResult::Done)
            return WriteResult::Failed;
        if (first.encoder.lame().infoFrameSize() > 0 &&
            !writeInfoFrame(first.encoder.lame().infoFrame()))
            return WriteResult::Failed;
        return WriteResult::Stopped;
    }
    const double frameSeconds = double(grid_.frameSamples) / grid_.outRate;
    for (const auto& piece : pieces_) {
        if (!piece->error.isEmpty())
            return fail(piece->error);
        const double from =
            piece.get() == pieces_.front().get() ? 0 : piece->shareStart * frameSeconds;
        const double to =
            piece.get() == pieces_.back().get() ? 1e300 : piece->shareEnd * frameSeconds;
        const QString cutShort = ReportDecodeProblems(run_, piece->mixer.get(), from, to);
        if (!cutShort.isEmpty())
            return fail(cutShort);
        if (piece->endedEarly)
            return fail(QStringLiteral("\"%1\" could not be decoded").arg(source_.path()));
    }

    // Every piece's stream opens with the room for an Info frame; only the first's is kept.
    const std::size_t infoRoom = pieces_.front()->encoder.lame().infoFrameSize();
    std::vector<Mp3Piece> encoded;
    for (const auto& piece : pieces_) {
        if (piece->encoded.size() < infoRoom)
            return fail(QStringLiteral("MP3 encoding of \"%1\" failed").arg(destination_));
        encoded.push_back({piece->encoded.subspan(infoRoom), piece->firstFrame, piece->shareStart});
    }
    Mp3Join join;
    if (!join.plan(encoded, kSeamSearch)) {
        // Not expected of LAME's streams; the file is still made, the slow way.
        run_.reportWarning(QStringLiteral("the pieces could not be joined; encoded in one piece"));
        // The source's stream was decoded by the first piece: the file is opened again.
        return EncodeToMp3(run_, source_.path(), output_, bitrate, grid_.outRate, mode, 100,
                           kMp3WriteThreshold, stream_);
    }
    if (used)
        *used = int(pieces_.size());
    const WriteResult result = infoRoom > 0 ? writeJoined(join) : writeOut(&join, {});
    if (result == WriteResult::Done && stream_.loudness) {
        for (const auto& piece : pieces_)
            stream_.loudness->add(piece->meter);
    }
    return result;
}

} // namespace

WriteResult EncodeToMp3InSegments(RunContext& run, OpenedSource& source, PendingOutput& output,
                                  std::int32_t bitrate, std::int32_t sampleRate, std::int32_t mode,
                                  int segments, int* used, const Mp3StreamOptions& stream) {
    SegmentedEncoding encoding(run, source, output, stream);
    if (used)
        *used = 1;
    if (!encoding.plan(bitrate, sampleRate, mode, segments))
        return EncodeToMp3(run, source, output, bitrate, sampleRate, mode, 100, kMp3WriteThreshold,
                           stream);
    return encoding.encode(bitrate, mode, used);
}
