/*
 * Serves TagLib's reads from a file opened already, through a position of its own: seek moves it,
 * and readBlock copies from there and advances by the bytes obtained.
 */
#include "core/tags/source_stream.h"

#include <QFile>

SourceStream::SourceStream(std::shared_ptr<const audio::SourceFile> file)
    : file_(std::move(file)), name_(QFile::encodeName(file_->path())) {}

TagLib::FileName SourceStream::name() const {
    return name_.constData();
}

TagLib::ByteVector SourceStream::readBlock(unsigned long length) {
    const qint64 size = file_->size();
    if (length == 0 || size < 0 || position_ >= size)
        return {};
    TagLib::ByteVector block(
        static_cast<unsigned int>(std::min<qint64>(qint64(length), size - position_)));
    const qint64 got = file_->readAt(position_, block.data(), block.size());
    if (got <= 0)
        return {};
    block.resize(static_cast<unsigned int>(got));
    position_ += long(got);
    return block;
}

void SourceStream::seek(long offset, Position p) {
    long base = 0;
    if (p == Current)
        base = position_;
    else if (p == End)
        base = length();
    // Clamped at the start only: a position past the end is kept, and readBlock then returns an
    // empty block.
    position_ = std::max(0L, base + offset);
}

long SourceStream::length() {
    return long(file_->size());
}
