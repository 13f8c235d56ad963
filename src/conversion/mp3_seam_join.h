#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One piece of an MP3 stream encoded on its own: its frames are frames firstFrame,
// firstFrame + 1, ... of the whole stream, on the same frame grid. A piece starts some frames
// before its share of the stream (so its encoder has settled) and ends some frames after it (so
// the next piece's share can begin where both pieces fit together).
struct Mp3Piece {
    std::vector<std::uint8_t> bytes;
    std::int64_t firstFrame = 0;
    std::int64_t shareStart = 0; // the frame the piece's share should start at, at the earliest
};

// How one seam was made.
struct Mp3Seam {
    std::int64_t frame = -1; // the first frame taken from the later piece
    bool identical = false;  // both pieces had encoded the frames there to the same bytes
};

// Joins the pieces into one stream: piece 0 from its first frame, each later piece from a
// seam within `search` frames of its shareStart, the last piece to its end. Frame headers and
// side information are kept; the main data of the frames after a seam is moved into the bit
// reservoir the earlier piece left, and their main_data_begin rewritten to point at it, so every
// frame decodes from its own encoder's data. A seam is where both pieces encoded the same bytes
// when there is such a frame, else the first where the later piece's data fits. False when a
// piece is no layer III stream or no seam fits.
bool JoinMp3Pieces(const std::vector<Mp3Piece>& pieces, int search, std::vector<std::uint8_t>& out,
                   std::vector<Mp3Seam>* seams = nullptr);
