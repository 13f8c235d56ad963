#include "conversion/mp3_seam_join.h"

#include "conversion/mp3_frames.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

// A piece's frames and each frame's main data, taken out of its reservoir.
struct ParsedPiece {
    const Mp3Piece* piece = nullptr;
    std::vector<Mp3FrameLayout> frames;
    std::vector<std::vector<std::uint8_t>> mainData;
    std::vector<bool> complete; // the frame's main data lies within the piece

    bool parse(const Mp3Piece& source) {
        piece = &source;
        frames = ReadMp3Frames(source.bytes.data(), source.bytes.size());
        std::vector<std::uint8_t> payload;
        for (const Mp3FrameLayout& frame : frames) {
            if (frame.crc)
                return false;
            const std::size_t at = payload.size();
            const std::uint8_t* begin = source.bytes.data() + frame.offset + frame.sideEnd;
            payload.insert(payload.end(), begin, begin + frame.payload());
            const bool inside =
                std::size_t(frame.mainDataBegin) <= at &&
                at - std::size_t(frame.mainDataBegin) + frame.mainDataBytes <= payload.size();
            complete.push_back(inside);
            mainData.emplace_back();
            if (inside) {
                const auto start = payload.begin() + std::ptrdiff_t(at - frame.mainDataBegin);
                mainData.back().assign(start, start + std::ptrdiff_t(frame.mainDataBytes));
            }
        }
        return !frames.empty();
    }
    std::int64_t end() const { return piece->firstFrame + std::int64_t(frames.size()); }
};

struct FrameRef {
    const ParsedPiece* piece;
    std::size_t index;
    const Mp3FrameLayout& layout() const { return piece->frames[index]; }
    const std::vector<std::uint8_t>& data() const { return piece->mainData[index]; }
};

// Where each frame's main data goes in the joined payload bytes: as its encoder put it, or
// later when the frame before ends later; nothing when some frame's data does not fit.
std::optional<std::vector<std::size_t>> place(const std::vector<FrameRef>& refs) {
    std::vector<std::size_t> starts;
    starts.reserve(refs.size());
    std::size_t payload = 0; // where the frame's own payload starts
    std::size_t end = 0;     // where the main data placed so far ends
    for (const FrameRef& ref : refs) {
        const Mp3FrameLayout& frame = ref.layout();
        if (!ref.piece->complete[ref.index] || std::size_t(frame.mainDataBegin) > payload)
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
    return fa.size == fb.size && a.complete[i] && b.complete[j] && a.mainData[i] == b.mainData[j] &&
           std::memcmp(a.piece->bytes.data() + fa.offset, b.piece->bytes.data() + fb.offset,
                       fa.size) == 0;
}

void writeJoined(const std::vector<FrameRef>& refs, const std::vector<std::size_t>& starts,
                 std::vector<std::uint8_t>& out) {
    std::vector<std::uint8_t> payload;
    std::vector<std::size_t> payloadAt;
    for (const FrameRef& ref : refs) {
        const Mp3FrameLayout& frame = ref.layout();
        const std::uint8_t* begin = ref.piece->piece->bytes.data() + frame.offset + frame.sideEnd;
        payloadAt.push_back(payload.size());
        payload.insert(payload.end(), begin, begin + frame.payload());
    }
    for (std::size_t i = 0; i < refs.size(); ++i)
        std::copy(refs[i].data().begin(), refs[i].data().end(),
                  payload.begin() + std::ptrdiff_t(starts[i]));
    out.clear();
    for (std::size_t i = 0; i < refs.size(); ++i) {
        const Mp3FrameLayout& frame = refs[i].layout();
        const std::uint8_t* begin = refs[i].piece->piece->bytes.data() + frame.offset;
        const std::size_t at = out.size();
        out.insert(out.end(), begin, begin + frame.sideEnd);
        SetMainDataBegin(out.data() + at, frame, int(payloadAt[i] - starts[i]));
        const auto own = payload.begin() + std::ptrdiff_t(payloadAt[i]);
        out.insert(out.end(), own, own + std::ptrdiff_t(frame.payload()));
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
