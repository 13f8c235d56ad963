#include "conversion/mp3_seam_join.h"

#include "conversion/mp3_frames.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

// Where the payload bytes of a run of frames lie: the bit reservoir counts only them, so a
// position in the reservoir is an offset into the frames' payloads laid end to end.
class PayloadMap {
public:
    void add(std::size_t byteOffset, std::size_t size) {
        flatAt_.push_back(total_);
        byteAt_.push_back(byteOffset);
        total_ += size;
    }
    std::size_t flatAt(std::size_t frame) const { return flatAt_[frame]; }
    std::size_t total() const { return total_; }

    // Calls copy(byte offset, count) for the stretches that make up `size` payload bytes from
    // `flat`; `frame` is one at or after the frame that holds `flat`.
    template <typename Copy>
    void visit(std::size_t flat, std::size_t size, std::size_t frame, Copy copy) const {
        while (frame > 0 && flatAt_[frame] > flat)
            --frame;
        while (size > 0) {
            const std::size_t end = frame + 1 < flatAt_.size() ? flatAt_[frame + 1] : total_;
            const std::size_t count = std::min(size, end - flat);
            copy(byteAt_[frame] + (flat - flatAt_[frame]), count);
            flat += count;
            size -= count;
            ++frame;
        }
    }

private:
    std::vector<std::size_t> flatAt_;
    std::vector<std::size_t> byteAt_;
    std::size_t total_ = 0;
};

// A piece's frames and where each frame's main data lies in its reservoir.
struct ParsedPiece {
    const Mp3Piece* piece = nullptr;
    std::vector<Mp3FrameLayout> frames;
    PayloadMap payload;

    bool parse(const Mp3Piece& source) {
        piece = &source;
        frames = ReadMp3Frames(source.bytes.data(), source.bytes.size());
        for (const Mp3FrameLayout& frame : frames) {
            if (frame.crc)
                return false;
            payload.add(frame.offset + frame.sideEnd, frame.payload());
        }
        return !frames.empty();
    }
    std::int64_t end() const { return piece->firstFrame + std::int64_t(frames.size()); }
    // The frame's main data lies within the piece.
    bool complete(std::size_t index) const {
        const Mp3FrameLayout& frame = frames[index];
        const std::size_t at = payload.flatAt(index);
        return std::size_t(frame.mainDataBegin) <= at &&
               at - std::size_t(frame.mainDataBegin) + frame.mainDataBytes <= payload.total();
    }
    std::vector<std::uint8_t> mainData(std::size_t index) const {
        const Mp3FrameLayout& frame = frames[index];
        std::vector<std::uint8_t> data;
        payload.visit(payload.flatAt(index) - std::size_t(frame.mainDataBegin), frame.mainDataBytes,
                      index, [&](std::size_t at, std::size_t count) {
                          const std::uint8_t* from = piece->bytes.data() + at;
                          data.insert(data.end(), from, from + count);
                      });
        return data;
    }
};

struct FrameRef {
    const ParsedPiece* piece;
    std::size_t index;
    const Mp3FrameLayout& layout() const { return piece->frames[index]; }
};

// Where each frame's main data goes in the joined reservoir: as its encoder put it, or later
// when the frame before ends later; nothing when some frame's data does not fit.
std::optional<std::vector<std::size_t>> place(const std::vector<FrameRef>& refs) {
    std::vector<std::size_t> starts;
    starts.reserve(refs.size());
    std::size_t payload = 0; // where the frame's own payload starts
    std::size_t end = 0;     // where the main data placed so far ends
    for (const FrameRef& ref : refs) {
        const Mp3FrameLayout& frame = ref.layout();
        if (!ref.piece->complete(ref.index) || std::size_t(frame.mainDataBegin) > payload)
            return std::nullopt;
        const std::size_t start = std::max(end, payload - std::size_t(frame.mainDataBegin));
        if (start + frame.mainDataBytes > payload + frame.payload())
            return std::nullopt;
        starts.push_back(start);
        end = start + frame.mainDataBytes;
        payload += frame.payload();
    }
    return starts;
}

void appendFrames(std::vector<FrameRef>& refs, const ParsedPiece& piece, std::int64_t from,
                  std::int64_t to) {
    for (std::int64_t frame = from; frame < to; ++frame)
        refs.push_back({&piece, std::size_t(frame - piece.piece->firstFrame)});
}

bool sameFrame(const ParsedPiece& a, const ParsedPiece& b, std::int64_t frame) {
    const std::size_t i = std::size_t(frame - a.piece->firstFrame);
    const std::size_t j = std::size_t(frame - b.piece->firstFrame);
    const Mp3FrameLayout& fa = a.frames[i];
    const Mp3FrameLayout& fb = b.frames[j];
    return fa.size == fb.size && a.complete(i) && b.complete(j) && a.mainData(i) == b.mainData(j) &&
           std::memcmp(a.piece->bytes.data() + fa.offset, b.piece->bytes.data() + fb.offset,
                       fa.size) == 0;
}

// The joined stream: each frame's header, side information (with its new main_data_begin) and
// payload, then each frame's main data written to its place in the joined reservoir.
void writeJoined(const std::vector<FrameRef>& refs, const std::vector<std::size_t>& starts,
                 std::vector<std::uint8_t>& out) {
    std::size_t size = 0;
    for (const FrameRef& ref : refs)
        size += ref.layout().size;
    out.clear();
    out.reserve(size);
    PayloadMap joined;
    for (std::size_t i = 0; i < refs.size(); ++i) {
        const Mp3FrameLayout& frame = refs[i].layout();
        const std::uint8_t* begin = refs[i].piece->piece->bytes.data() + frame.offset;
        const std::size_t at = out.size();
        out.insert(out.end(), begin, begin + frame.size);
        joined.add(at + frame.sideEnd, frame.payload());
        SetMainDataBegin(out.data() + at, frame, int(joined.flatAt(i) - starts[i]));
    }
    for (std::size_t i = 0; i < refs.size(); ++i) {
        const std::vector<std::uint8_t> data = refs[i].piece->mainData(refs[i].index);
        std::size_t copied = 0;
        joined.visit(starts[i], data.size(), i, [&](std::size_t at, std::size_t count) {
            std::memcpy(out.data() + at, data.data() + copied, count);
            copied += count;
        });
    }
}

} // namespace

bool JoinMp3Pieces(const std::vector<Mp3Piece>& pieces, int search, std::vector<std::uint8_t>& out,
                   std::vector<Mp3Seam>* seams) {
    if (pieces.empty())
        return false;
    std::vector<ParsedPiece> parsed(pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!parsed[i].parse(pieces[i]))
            return false;
    }
    std::vector<FrameRef> fixed; // the frames decided so far
    std::int64_t from = pieces[0].firstFrame;
    for (std::size_t i = 0; i + 1 < parsed.size(); ++i) {
        const ParsedPiece& a = parsed[i];
        const ParsedPiece& b = parsed[i + 1];
        std::optional<std::int64_t> chosen;
        bool identical = false;
        const std::int64_t first = std::max({b.piece->shareStart, b.piece->firstFrame, from + 1});
        const std::int64_t last = std::min({first + search, a.end(), b.end()});
        for (std::int64_t seam = first; seam < last && !identical; ++seam) {
            std::vector<FrameRef> refs = fixed;
            appendFrames(refs, a, from, seam);
            appendFrames(refs, b, seam, b.end());
            if (!place(refs))
                continue;
            identical = sameFrame(a, b, seam);
            if (!chosen || identical)
                chosen = seam;
        }
        if (!chosen)
            return false;
        appendFrames(fixed, a, from, *chosen);
        from = *chosen;
        if (seams)
            seams->push_back({*chosen, identical});
    }
    appendFrames(fixed, parsed.back(), from, parsed.back().end());
    const std::optional<std::vector<std::size_t>> starts = place(fixed);
    if (!starts)
        return false;
    writeJoined(fixed, *starts, out);
    return true;
}
