#include "conversion/mp3_buffer.h"

#include "conversion/output_file.h"

#include <QFile>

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
        void* grown = std::realloc(data_, size);
        if (!grown)
            return false;
        data_ = static_cast<std::uint8_t*>(grown);
    }
    size_ = size;
    position_ = std::min(position_, size_);
    return true;
}

namespace {

bool appendToFile(const QString& destination, const std::uint8_t* data, std::size_t size,
                  QString* error) {
    QFile file(destination);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        *error = writeFailureText(destination, file.errorString());
        return false;
    }
    const auto wanted = static_cast<qint64>(size);
    if ((size > 0 && !writeAll(file, reinterpret_cast<const char*>(data), wanted)) ||
        !flushAll(file)) {
        *error = writeFailureText(destination, file.errorString());
        return false;
    }
    file.close();
    return true;
}

} // namespace

bool FlushMp3Buffer(Mp3OutputBuffer& buffer, std::size_t roomNeeded, bool final,
                    const QString& destination, QString* error, std::size_t writeThreshold) {
    if (buffer.size() >= writeThreshold || final) {
        if (!appendToFile(destination, buffer.data(), buffer.position(), error))
            return false;
        buffer.rewind();
        if (!buffer.resize(final ? 0 : kMp3BufferStep)) {
            *error = QStringLiteral("Out of memory while encoding \"%1\"").arg(destination);
            return false;
        }
        if (final)
            return true;
    }
    // One step is always enough at the standard sizes; the loop keeps small test thresholds safe.
    while (buffer.room() < roomNeeded) {
        if (!buffer.resize(buffer.size() + kMp3BufferStep)) {
            *error = QStringLiteral("Out of memory while encoding \"%1\"").arg(destination);
            return false;
        }
    }
    return true;
}
