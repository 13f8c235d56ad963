/*
 * Cuts one decoded stream into a file per chapter. splitStream() pulls blocks of samples and
 * drives a PieceSink through begin, writes and end, one piece at a time; WavPieces stores the
 * samples behind a header, Mp3Pieces encodes them and adds tags and loudness values. The sinks
 * write to staged paths of a PendingFolder, so whatever changes a piece must be done before
 * finish() hands the result to that folder. A failing step leaves its message in the sink's error,
 * which finish() reports.
 */
#include "core/conversion/chapter_split.h"

#include "core/audio/audio_service.h"
#include "core/audio/stream_handle.h"
#include "core/conversion/decode_problems.h"
#include "core/conversion/loudness.h"
#include "core/conversion/mp3_piece_encoder.h"
#include "core/conversion/opened_source.h"
#include "core/conversion/output_file.h"
#include "core/conversion/pending_output.h"
#include "core/conversion/run_context.h"
#include "core/conversion/tag_transfer.h"
#include "core/conversion/wav_header.h"
#include "core/list/output_path.h"
#include "core/list/portable_name.h"
#include "core/util/hidden_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <memory>

namespace {

// In bytes. A stop request and the progress are handled once per block, which for 16-bit stereo at
// 44100 Hz is 25600 samples, about 0.6 s of audio.
constexpr std::uint32_t kBlockSize = 102400;

// Receives the pieces one after the other.
class PieceSink {
public:
    virtual ~PieceSink() = default;
    // When begin, write or end returns false the split ends as failed, so an implementation sets
    // error before it does so.
    virtual bool begin(int index) = 0;
    virtual bool write(const char* bytes, std::size_t size) = 0;
    // complete: the piece holds all its audio (else the run was stopped within it).
    virtual bool end(int index, bool complete) = 0;
    QString error;

protected:
    // `name`: the piece's place in the book's folder, which messages name.
    bool failed(QFile& file, const QString& name) {
        // The text is taken before close(), which can clear it. The constant false lets callers
        // write "ok || failed(...)".
        error = writeFailureText(name, file.errorString());
        file.close();
        return false;
    }
};

// starts begins with 0 and never falls, counted at the rate of `stream`. blockAlign is the bytes
// of one sample over all channels (4 for 16-bit stereo) and must not be 0, as splitStream()
// divides by it.
struct SplitInput {
    audio::Handle stream = 0;
    std::uint32_t blockAlign = 0;
    std::vector<std::int64_t> starts; // each piece's first sample
    QString source;
};

// Reads the stream to its end, handing each piece its bytes.
WriteResult splitStream(RunContext& run, const SplitInput& in, PieceSink& sink) {
    const int pieces = int(in.starts.size());
    int piece = 0;
    // Counts over the whole stream and is not reset per piece, so it compares directly with
    // starts.
    std::int64_t sample = 0;
    // Begun before any audio is read: from here on one piece is always open, which the stop below
    // and the loop after the audio's end rely on.
    if (!sink.begin(0))
        return WriteResult::Failed;
    std::vector<char> block(kBlockSize);
    const std::int64_t length = audio::channelGetLength(in.stream);
    while (audio::channelIsActive(in.stream) != audio::Activity::Stopped) {
        // The open piece is still ended, so it becomes a proper, shorter file. If that fails, the
        // run counts as failed and not as stopped.
        if (run.stopRequested())
            return sink.end(piece, false) ? WriteResult::Stopped : WriteResult::Failed;
        const std::int32_t count = audio::channelGetData(in.stream, block.data(), kBlockSize);
        if (count < 0) {
            sink.error = QStringLiteral("\"%1\" could not be decoded").arg(in.source);
            return WriteResult::Failed;
        }
        std::int64_t offset = 0;
        while (offset < count) {
            const bool last = piece + 1 == pieces;
            const std::int64_t pieceEnd = last ? 0 : in.starts[std::size_t(piece) + 1];
            // Checked before each write, so one block can serve several pieces. With starts 0,
            // 1000, 1000 and a block of 1500 samples, piece 0 takes 1000, piece 1 is ended empty
            // since its end is also 1000, and piece 2 takes the other 500.
            if (!last && sample >= pieceEnd) {
                if (!sink.end(piece, true) || !sink.begin(++piece))
                    return WriteResult::Failed;
                continue;
            }
            const std::int64_t left = count - offset;
            // pieceEnd - sample is above 0 here, because the test above has moved past finished
            // pieces, so each round takes something. The limit is a whole number of samples, so a
            // cut never falls inside one.
            const std::int64_t take =
                last ? left : std::min<std::int64_t>(left, (pieceEnd - sample) * in.blockAlign);
            if (!sink.write(block.data() + offset, std::size_t(take)))
                return WriteResult::Failed;
            offset += take;
            sample += take / in.blockAlign;
        }
        run.blockWritten();
        run.setFileProgress(audio::channelGetPosition(in.stream), length);
    }
    // A source cut short fails the whole book although all the audio it had was written; damaged
    // stretches only give warnings.
    const QString cutShort = ReportDecodeProblems(run, in.stream);
    if (!cutShort.isEmpty()) {
        sink.error = cutShort;
        return WriteResult::Failed;
    }
    // Chapters that start after the audio's end get empty pieces, so the numbering holds.
    for (; piece < pieces; ++piece) {
        // Ends the open piece first and begins another only if one is left. With starts 0, 1000,
        // 5000 and 3000 samples of audio, piece 1 is still open here: it is ended, then piece 2 is
        // begun and ended empty.
        if (!sink.end(piece, true) || (piece + 1 < pieces && !sink.begin(piece + 1)))
            return WriteResult::Failed;
    }
    return WriteResult::Done;
}

// The first chapter's own start is ignored in favour of 0, and a start that goes backwards is
// raised to the one before: 10, 500, 300, 900 give 0, 500, 500, 900, which leaves the second piece
// empty. At least one chapter is needed, as there is always a piece 0.
std::vector<std::int64_t> pieceStarts(const std::vector<Chapter>& chapters, int rate) {
    std::vector<std::int64_t> starts{0};
    for (std::size_t i = 1; i < chapters.size(); ++i)
        starts.push_back(std::max(starts.back(), chapters[i].startSample(rate)));
    return starts;
}

// The pieces' paths: where each is written until the book is complete, and its place in the
// book's folder.
class PieceFiles {
public:
    PieceFiles(const PendingFolder& folder, const std::vector<Chapter>& chapters,
               const QString& ext) {
        const int total = int(chapters.size());
        // Chapter titles are names from tags: a drive of another system gets names it can hold.
        const bool portable = isOnForeignFileSystem(folder.folder());
        // Both lists are filled in step, so an index means the same piece in each: paths_ is what
        // gets opened, names_ is what messages show.
        for (int i = 0; i < total; ++i) {
            QString name = ChapterFileName(i + 1, total, chapters[std::size_t(i)].title, ext);
            if (portable)
                name = portableName(name);
            paths_ << folder.stagedPath(name);
            names_ << QDir(folder.folder()).filePath(name);
        }
    }
    const QString& path(int index) const { return paths_[index]; }
    const QString& name(int index) const { return names_[index]; }

private:
    QStringList paths_;
    QStringList names_;
};

// The header goes out in begin() and its sizes are filled in by end(), once the file's length is
// known. Keeps a reference to the PieceFiles, which must outlive it.
class WavPieces : public PieceSink {
public:
    WavPieces(const PieceFiles& files, const WavFormat& format) : files_(files), format_(format) {}

    bool begin(int index) override {
        index_ = index;
        file_.setFileName(files_.path(index));
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            !writeAll(file_, makeWavHeader(format_)))
            return failed(file_, files_.name(index));
        return true;
    }
    bool write(const char* bytes, std::size_t size) override {
        return writeAll(file_, bytes, qint64(size)) || failed(file_, files_.name(index_));
    }
    // The flag is ignored: a piece that was stopped midway needs correct sizes just as much.
    bool end(int index, bool) override {
        // The samples are flushed before the size is taken, and the patched header after it, so a
        // full disk shows up here.
        if (!flushAll(file_) || !writeWavSizes(file_, file_.size()) || !flushAll(file_))
            return failed(file_, files_.name(index));
        file_.close();
        // close() returns nothing, so an error from it is found only by asking error() afterwards.
        return file_.error() == QFileDevice::NoError || failed(file_, files_.name(index));
    }

private:
    const PieceFiles& files_;
    WavFormat format_;
    QFile file_;
    int index_ = 0;
};

// Each piece gets a fresh encoder and, with loudness on, a fresh meter; only book_ gathers over
// all pieces. The job, source, files and chapters are held by reference and must outlive the sink.
class Mp3Pieces : public PieceSink {
public:
    Mp3Pieces(const Mp3Conversion& job, OpenedSource& source, const PieceFiles& files,
              const std::vector<Chapter>& chapters, int channels)
        : job_(job), source_(source), files_(files), chapters_(chapters), channels_(channels),
          settings_(job.mp3) {}

    bool begin(int index) override {
        encoder_ = std::make_unique<Mp3PieceEncoder>();
        if (!encoder_->open(settings_.sampleRate, channels_, int(settings_.mode), settings_.bitrate,
                            settings_.gapless)) {
            error = QStringLiteral("the MP3 encoder refused the settings");
            return false;
        }
        if (settings_.replayGain != ReplayGain::Off)
            meter_ = std::make_shared<LoudnessMeter>(settings_.sampleRate, channels_);
        index_ = index;
        file_.setFileName(files_.path(index));
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return failed(file_, files_.name(index));
        return true;
    }
    bool write(const char* bytes, std::size_t size) override {
        // size / 2 counts single 16-bit values over all channels: 4000 bytes of stereo are 2000
        // values, or 1000 samples per channel.
        if (meter_)
            meter_->add(reinterpret_cast<const std::int16_t*>(bytes), size / 2);
        if (!encoder_->encode(reinterpret_cast<const std::int16_t*>(bytes), size / 2)) {
            error = QStringLiteral("MP3 encoding of \"%1\" failed").arg(source_.path());
            return false;
        }
        // A chapter can be hours long: its frames go to the file as they come.
        return encoder_->passTo(file_, Mp3PieceEncoder::kBatchBytes) ||
               failed(file_, files_.name(index_));
    }
    // The order matters: the encoder's remaining frames, the Info frame over the start, then
    // closing, and only then the tags and gain values, which are written through the file's path.
    bool end(int index, bool complete) override {
        if (!encoder_->finish()) {
            error = QStringLiteral("MP3 encoding of \"%1\" failed").arg(files_.name(index));
            return false;
        }
        if (!encoder_->passTo(file_) || !flushAll(file_))
            return failed(file_, files_.name(index));
        if (!writeInfoFrame(index))
            return false;
        file_.close();
        encoder_.reset();
        // A stopped piece keeps its audio and Info frame but gets no tags or loudness values.
        if (!complete)
            return true;
        if (job_.sourceTags && !writeTags(index))
            return false;
        if (!meter_)
            return true;
        // The meter goes to this piece's track and, for album gain, to the book as well, which is
        // why it is a shared_ptr. The reset() below matters for track gain, where nothing was
        // moved away.
        Loudness track;
        track.add(meter_);
        if (settings_.replayGain == ReplayGain::Album)
            book_.add(std::move(meter_));
        meter_.reset();
        error = WriteTrackGain(track, files_.path(index), files_.name(index));
        return error.isEmpty();
    }

    // The book is the album of its pieces: each gets the values of them all, once all are done.
    bool writeAlbumGain(int pieces) {
        if (settings_.replayGain != ReplayGain::Album)
            return true;
        // Works on the staged paths, so it has to run before finish(). The first error ends the
        // loop and stays in `error`.
        for (int index = 0; index < pieces && error.isEmpty(); ++index)
            error = WriteAlbumGain(book_, files_.path(index), files_.name(index));
        return error.isEmpty();
    }

private:
    // The piece's stream is whole: its Info frame goes over the room kept at its start.
    bool writeInfoFrame(int index) {
        // No room was kept at the start, so writing a frame here would overwrite audio.
        if (encoder_->lame().infoFrameSize() == 0)
            return true;
        const std::vector<std::uint8_t> frame = encoder_->lame().infoFrame();
        if (frame.empty()) {
            error = QStringLiteral("MP3 encoding of \"%1\" failed").arg(files_.name(index));
            return false;
        }
        // Position 0 is the kept room only while no tag stands before the audio, hence the call
        // ahead of writeTags().
        return (file_.seek(0) &&
                writeAll(file_, reinterpret_cast<const char*>(frame.data()),
                         qint64(frame.size())) &&
                flushAll(file_)) ||
               failed(file_, files_.name(index));
    }

    bool writeTags(int index) {
        const Chapter& chapter = chapters_[std::size_t(index)];
        // The book's tags serve all pieces, so the changes go into a copy. The third of 12
        // chapters gets track 3 and "3/12"; a chapter without a title keeps the book's.
        SourceTags tags = *job_.sourceTags;
        if (!chapter.title.isEmpty())
            tags.title = chapter.title;
        tags.track = index + 1;
        tags.trackText = QStringLiteral("%1/%2").arg(index + 1).arg(chapters_.size());
        Mp3Conversion piece = job_;
        // Points at the local copy, so `piece` is good only for the call below.
        piece.sourceTags = &tags;
        error = WriteMp3Tags(piece, files_.path(index), files_.name(index));
        return error.isEmpty();
    }

    const Mp3Conversion& job_;
    OpenedSource& source_;
    const PieceFiles& files_;
    const std::vector<Chapter>& chapters_;
    int channels_;
    Mp3Settings settings_;
    std::unique_ptr<Mp3PieceEncoder> encoder_;
    std::shared_ptr<LoudnessMeter> meter_;
    Loudness book_; // every piece's share
    QFile file_;
    int index_ = 0;
};

// The pieces wait beside the book's folder until the book is complete (see pending_output.h).
bool openFolder(RunContext& run, PendingFolder& folder) {
    if (folder.open())
        return true;
    run.reportError(folder.errorString());
    return false;
}

// Called on every way out once the folder is open, stopped and failed runs included, as the folder
// settles what becomes of the pieces and has the last word on the result.
WriteResult finish(RunContext& run, WriteResult result, const PieceSink& sink,
                   PendingFolder& folder) {
    if (result == WriteResult::Failed && !sink.error.isEmpty())
        run.reportError(sink.error);
    return folder.finish(run, result);
}

} // namespace

QString ChapterFolder(const QString& destination) {
    // Only the last extension goes: "vol.1.mp3" gives "vol.1". The file system is looked up
    // through the parent, as the folder itself may not exist yet.
    const QFileInfo info(destination);
    // "Book..mp3" is a portable name, its folder "Book." is not.
    const QString name = info.completeBaseName();
    return QDir(info.path())
        .filePath(isOnForeignFileSystem(info.path()) ? portableName(name) : name);
}

QString ChapterFileName(int number, int total, const QString& title, const QString& extension) {
    // Piece 3 of 120 called "Intro" gives "003 - Intro.mp3"; of 12 it would be "03 - Intro.mp3".
    // The equal width keeps the files in order when sorted by name.
    const int width = std::max(2, int(QString::number(total).size()));
    const QString prefix = QStringLiteral("%1").arg(number, width, 10, QLatin1Char('0'));
    QString clean = title;
    clean.remove(u'/');
    clean.remove(QChar(0));
    const QString tail = u'.' + extension;
    // A title that is empty, or consists only of removed characters, leaves just the number:
    // "03.mp3".
    QString name = clean.isEmpty() ? prefix + tail : prefix + QStringLiteral(" - ") + clean + tail;
    // Shorten the title by whole characters (a surrogate pair stays together).
    while (name.toUtf8().size() > kMaxNameBytes && !clean.isEmpty()) {
        // The limit is in UTF-8 bytes while QString counts UTF-16 units, so the name is measured
        // again after each cut. Number and extension are never shortened.
        clean.chop(clean.size() >= 2 && clean.back().isLowSurrogate() ? 2 : 1);
        name = prefix + QStringLiteral(" - ") + clean + tail;
    }
    return name;
}

WriteResult SplitIntoWav(RunContext& run, const QString& source, const QString& folder,
                         const std::vector<Chapter>& chapters) {
    OpenedSource opened(source);
    return SplitIntoWav(run, opened, folder, chapters);
}

WriteResult SplitIntoWav(RunContext& run, OpenedSource& source, const QString& folder,
                         const std::vector<Chapter>& chapters) {
    const audio::Handle stream = source.stream();
    audio::ChannelInfo info;
    float rate = 0;
    // Without channels the block alignment would be 0, and splitStream() divides by it.
    if (!stream || !audio::channelGetInfo(stream, &info) || !audio::channelGetRate(stream, &rate) ||
        info.chans == 0)
        return WriteResult::Failed;
    PendingFolder pending(folder);
    if (!openFolder(run, pending))
        return WriteResult::Failed;
    WavFormat format;
    format.channels = std::uint16_t(info.chans);
    format.sampleRate = std::uint32_t(rate);
    format.bitsPerSample = (info.flags & audio::kSample8Bits) ? 8 : 16;
    const PieceFiles files(pending, chapters, QString(formatInfo(OutputFormat::Wav).extension));
    WavPieces sink(files, format);
    // Two channels of 16 bits give 2 * 16 / 8 = 4 bytes. The starts use the source's own rate,
    // since nothing is resampled here.
    const SplitInput in{stream, std::uint32_t(format.channels * format.bitsPerSample / 8),
                        pieceStarts(chapters, int(format.sampleRate)), source.path()};
    // The sink goes by reference, so finish() sees the error that splitStream() left in it.
    return finish(run, splitStream(run, in, sink), sink, pending);
}

WriteResult SplitIntoMp3(const Mp3Conversion& job, const QString& source, const QString& folder,
                         const std::vector<Chapter>& chapters) {
    OpenedSource opened(source);
    return SplitIntoMp3(job, opened, folder, chapters);
}

WriteResult SplitIntoMp3(const Mp3Conversion& job, OpenedSource& source, const QString& folder,
                         const std::vector<Chapter>& chapters) {
    const Mp3Settings& settings = job.mp3;
    const std::uint32_t channels = settings.mode == Mp3Mode::Mono ? 1 : 2;
    const audio::Handle sourceStream = source.stream();
    if (!sourceStream)
        return WriteResult::Failed;
    // Brings the source to the rate and channel count the encoder is opened with. splitStream()
    // reads until the mixer reports Stopped, so the mixer has to end with its source.
    StreamHandle mixer(audio::mixerStreamCreate(std::uint32_t(settings.sampleRate), channels,
                                                audio::kStreamDecode | audio::kMixerEnd));
    if (!mixer || !audio::mixerStreamAddChannel(mixer.get(), sourceStream, 0))
        return WriteResult::Failed;
    PendingFolder pending(folder);
    if (!openFolder(job.run, pending))
        return WriteResult::Failed;
    const PieceFiles files(pending, chapters, QString(formatInfo(OutputFormat::Mp3).extension));
    Mp3Pieces sink(job, source, files, chapters, int(channels));
    // The starts are counted at the mixer's rate, not the source's: a chapter at 10 s is cut at
    // sample 441000 for 44100 Hz output.
    const SplitInput in{mixer.get(), channels * 2, pieceStarts(chapters, settings.sampleRate),
                        source.path()};
    WriteResult result = splitStream(job.run, in, sink);
    // Album values need every piece measured, so only a completed split gets them; a failure here
    // fails the book.
    if (result == WriteResult::Done && !sink.writeAlbumGain(int(chapters.size())))
        result = WriteResult::Failed;
    return finish(job.run, result, sink, pending);
}
