/*
 * Holds encoded bytes in one realloc-grown block and empties it into the output file.
 * FlushMp3Buffer is meant to run before bytes are produced, so that, unless it was the final call,
 * the caller then has the room it asked for. It writes only the bytes below the position, not the
 * unused rest.
 */
#include "core/conversion/mp3_buffer.h"

#include "core/conversion/output_file.h"

#include <QFileDevice>

#include <algorithm>
#include <cstdlib>

Mp3OutputBuffer::~Mp3OutputBuffer() {
    std::free(data_);
}

bool Mp3OutputBuffer::resize(std::size_t size) {
    if (size == 0) {
        std::free(data_);
        data_ = nullptr;
    } else {
        // The old pointer stays in data_ until realloc succeeds, since a failed realloc leaves the
        // old block allocated and still owned here.
        void* grown = std::realloc(data_, size);
        if (!grown)
            return false;
        data_ = static_cast<std::uint8_t*>(grown);
    }
    size_ = size;
    position_ = std::min(position_, size_);
    return true;
}

bool FlushMp3Buffer(Mp3OutputBuffer& buffer, std::size_t roomNeeded, bool final, QFileDevice& file,
                    const QString& name, QString* error, std::size_t writeThreshold) {
    // The allocated size counts here, not the fill: six steps make 94371840 bytes, below the
    // default threshold, so the call after the seventh step is added writes.
    if (buffer.size() >= writeThreshold || final) {
        const auto size = static_cast<qint64>(buffer.position());
        if ((size > 0 && !writeAll(file, reinterpret_cast<const char*>(buffer.data()), size)) ||
            !flushAll(file)) {
            *error = writeFailureText(name, file.errorString());
            return false;
        }
        buffer.rewind();
        if (!buffer.resize(final ? 0 : kMp3BufferStep)) {
            *error = QStringLiteral("Out of memory while encoding \"%1\"").arg(name);
            return false;
        }
        if (final)
            return true;
    }
    // One step is always enough at the standard sizes; the loop keeps small test thresholds safe.
    while (buffer.room() < roomNeeded) {
        if (!buffer.resize(buffer.size() + kMp3BufferStep)) {
            *error = QStringLiteral("Out of memory while encoding \"%1\"").arg(name);
            return false;
        }
    }
    return true;
}
