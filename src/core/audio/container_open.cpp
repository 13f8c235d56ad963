/*
 * Lets FFmpeg read a container through a shared file object, with a read position kept for each
 * container. Opening allocates a buffer, a reader and an I/O context, then hands them to FFmpeg,
 * whose callbacks read and seek through the reader. Closing has two halves: FFmpeg frees its
 * format context, and the reader and the I/O context are freed separately.
 */
#include "core/audio/container_open.h"

#include <QFile>

extern "C" {
#include <libavutil/mem.h>
}

namespace audio {
namespace {

constexpr int kBufferSize = 64 * 1024;

// What FFmpeg's reads of one container go through: the file and the container's place in it.
struct ContainerReader {
    std::shared_ptr<const SourceFile> file;
    std::int64_t position = 0;
};

int readPacket(void* opaque, std::uint8_t* buffer, int size) {
    auto* reader = static_cast<ContainerReader*>(opaque);
    const qint64 got =
        reader->file->readAt(reader->position, reinterpret_cast<char*>(buffer), size);
    if (got < 0)
        return AVERROR(EIO);
    // FFmpeg expects AVERROR_EOF at the end of the data, not a count of 0.
    if (got == 0)
        return AVERROR_EOF;
    reader->position += got;
    return int(got);
}

std::int64_t seekTo(void* opaque, std::int64_t offset, int whence) {
    auto* reader = static_cast<ContainerReader*>(opaque);
    const qint64 size = reader->file->size();
    // AVSEEK_SIZE only asks for the size, so the position must not move.
    if (whence & AVSEEK_SIZE)
        return size >= 0 ? size : AVERROR(EIO);
    std::int64_t target = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = reader->position + offset;
        break;
    case SEEK_END:
        if (size < 0)
            return AVERROR(EIO);
        target = size + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (target < 0)
        return AVERROR(EINVAL);
    reader->position = target;
    return target;
}

void freeReader(AVIOContext* io) {
    if (!io)
        return;
    delete static_cast<ContainerReader*>(io->opaque);
    // FFmpeg may have replaced the buffer it was given, so the one to free is the context's
    // current one.
    av_freep(&io->buffer);
    avio_context_free(&io);
}

} // namespace

ff::FormatPtr openContainer(std::shared_ptr<const SourceFile> file, const AVInputFormat* input) {
    if (!file)
        return nullptr;
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBufferSize));
    if (!buffer)
        return nullptr;
    auto* reader = new ContainerReader{std::move(file), 0};
    AVIOContext* io =
        avio_alloc_context(buffer, kBufferSize, 0, reader, readPacket, nullptr, seekTo);
    if (!io) {
        delete reader;
        av_free(buffer);
        return nullptr;
    }
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) {
        freeReader(io);
        return nullptr;
    }
    // With pb set before opening, FFmpeg marks the context AVFMT_FLAG_CUSTOM_IO and does not close
    // pb itself; FormatCloser relies on that flag.
    raw->pb = io;
    // On failure FFmpeg frees the context, not the reader it was given.
    const QByteArray url = QFile::encodeName(reader->file->path());
    if (avformat_open_input(&raw, url.constData(), input, nullptr) < 0) {
        freeReader(io);
        return nullptr;
    }
    return ff::FormatPtr(raw);
}

ff::FormatPtr openContainer(const QString& path, const AVInputFormat* input) {
    return openContainer(SourceFile::open(path), input);
}

} // namespace audio

void audio::ff::FormatCloser::operator()(AVFormatContext* context) const {
    // A container of ours reads through a reader of ours, which FFmpeg leaves to its maker.
    AVIOContext* io = context && (context->flags & AVFMT_FLAG_CUSTOM_IO) ? context->pb : nullptr;
    // This call frees the context and nulls the pointer, so pb had to be fetched before it. The
    // reader goes last, as closing may still use it.
    avformat_close_input(&context);
    freeReader(io);
}
