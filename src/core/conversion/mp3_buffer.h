#pragma once

#include <QString>

class QFileDevice;

#include <cstddef>
#include <cstdint>

// Encoded MP3 bytes wait in memory and reach the disk in large pieces, so the encoder never
// waits on the disk: the buffer grows in 15 MiB steps and is appended to the file once it has
// grown to 100 MiB, and at the end.
constexpr std::size_t kMp3WriteThreshold = 104857600;
constexpr std::size_t kMp3BufferStep = 15728640;

// A growable block of memory with a write position. Growing does not touch the new memory, so
// only the bytes actually encoded become resident.
class Mp3OutputBuffer {
public:
    Mp3OutputBuffer() = default;
    ~Mp3OutputBuffer();
    Mp3OutputBuffer(const Mp3OutputBuffer&) = delete;
    Mp3OutputBuffer& operator=(const Mp3OutputBuffer&) = delete;

    std::size_t size() const { return size_; }
    std::size_t position() const { return position_; }
    std::size_t room() const { return size_ - position_; }
    const std::uint8_t* data() const { return data_; }
    // Where the next encoded bytes go; room() bytes are free there.
    std::uint8_t* current() { return data_ + position_; }
    void advance(std::size_t bytes) { position_ += bytes; }

    // Changes the allocated size, keeping the bytes below the position; false when out of memory.
    bool resize(std::size_t size);
    void rewind() { position_ = 0; }

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t position_ = 0;
};

// Makes room for `roomNeeded` more bytes, or writes the buffer out. When the buffer has grown to
// `writeThreshold` bytes, or `final` is set, its bytes are appended to `file` (the output on its
// way, see pending_output.h; `name` is what messages call it) and the buffer starts again
// (15 MiB, or released when final). Otherwise it grows by 15 MiB steps while its free room is
// below `roomNeeded`. False when the file cannot be written or memory runs out; `error` then
// tells why. The file written in several pieces equals the one written at once.
bool FlushMp3Buffer(Mp3OutputBuffer& buffer, std::size_t roomNeeded, bool final, QFileDevice& file,
                    const QString& name, QString* error,
                    std::size_t writeThreshold = kMp3WriteThreshold);
