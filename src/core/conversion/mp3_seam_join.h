#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// One piece of an MP3 stream encoded on its own: its frames are frames firstFrame,
// firstFrame + 1, ... of the whole stream, on the same frame grid. A piece starts some frames
// before its share of the stream (so its encoder has settled) and ends some frames after it (so
// the next piece's share can begin where both pieces fit together).
struct Mp3Piece {
    std::span<const std::uint8_t> bytes;
    std::int64_t firstFrame = 0;
    std::int64_t shareStart = 0; // the frame the piece's share should start at, at the earliest
};

// How one seam was made.
struct Mp3Seam {
    std::int64_t frame = -1; // the first frame taken from the later piece
    bool identical = false;  // both pieces had encoded the frames there to the same bytes
};

// Receives the joined stream in order; false stops the writing.
using Mp3Sink = std::function<bool(const std::uint8_t* bytes, std::size_t size)>;

// Joins pieces into one stream: piece 0 from its first frame, each later piece from a seam
// within `search` frames of its shareStart, the last piece to its end. Frame headers and side
// information are kept; the main data of the frames after a seam is moved into the bit reservoir
// the earlier piece left, and their main_data_begin rewritten to point at it, so every frame
// decodes from its own encoder's data. A seam is where both pieces encoded the same bytes when
// there is such a frame, else the first where the later piece's data fits.
//
// The joined stream is written as it is made, holding only the last frames whose payload a later
// frame's main data may still fill, so pieces far larger than memory (mapped files) can be joined.
struct Mp3ParsedPiece;

class Mp3Join {
public:
    Mp3Join();
    ~Mp3Join();

    // Decides the seams. False when a piece is no layer III stream or no seam fits. The bytes
    // the pieces point at must stay in place until the stream is written.
    bool plan(const std::vector<Mp3Piece>& pieces, int search);
    const std::vector<Mp3Seam>& seams() const { return seams_; }
    // The frames of the joined stream.
    std::int64_t frames() const;
    // Writes the joined stream through `sink`, in batches of about `batchBytes`; false when the
    // sink fails.
    bool write(const Mp3Sink& sink, std::size_t batchBytes = std::size_t(1) << 20) const;

private:
    // Frames [from, to) of the whole stream, taken from one piece.
    struct Range {
        std::size_t piece = 0;
        std::int64_t from = 0;
        std::int64_t to = 0;
    };

    std::vector<Mp3ParsedPiece> parsed_;
    std::vector<Range> ranges_;
    std::vector<Mp3Seam> seams_;
};

// The joined stream in memory, for short pieces; false as plan() is.
bool JoinMp3Pieces(const std::vector<Mp3Piece>& pieces, int search, std::vector<std::uint8_t>& out,
                   std::vector<Mp3Seam>* seams = nullptr);
