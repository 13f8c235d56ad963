#include "core/conversion/mp3_seam_join.h"

#include "core/conversion/mp3_frames.h"

#include <algorithm>
#include <cstring>
#include <deque>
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

} // namespace

// A piece's frames and where each frame's main data lies in its reservoir.
struct Mp3ParsedPiece {
    Mp3Piece piece;
    std::vector<Mp3FrameLayout> frames;
    PayloadMap payload;

    bool parse(const Mp3Piece& source) {
        piece = source;
        frames = ReadMp3Frames(source.bytes.data(), source.bytes.size());
        for (const Mp3FrameLayout& frame : frames) {
            if (frame.crc)
                return false;
            payload.add(frame.offset + frame.sideEnd, frame.payload());
        }
        return !frames.empty();
    }
    std::int64_t end() const { return piece.firstFrame + std::int64_t(frames.size()); }
    std::size_t index(std::int64_t frame) const { return std::size_t(frame - piece.firstFrame); }
    // The frame's main data lies within the piece.
    bool complete(std::size_t index) const {
        const Mp3FrameLayout& frame = frames[index];
        const std::size_t at = payload.flatAt(index);
        return std::size_t(frame.mainDataBegin) <= at &&
               at - std::size_t(frame.mainDataBegin) + frame.mainDataBytes <= payload.total();
    }
    // Calls copy(bytes, count) for the stretches of a complete frame's main data, in order.
    template <typename Copy> void visitMainData(std::size_t index, Copy copy) const {
        const Mp3FrameLayout& frame = frames[index];
        payload.visit(
            payload.flatAt(index) - std::size_t(frame.mainDataBegin), frame.mainDataBytes, index,
            [&](std::size_t at, std::size_t count) { copy(piece.bytes.data() + at, count); });
    }
    std::vector<std::uint8_t> mainData(std::size_t index) const {
        std::vector<std::uint8_t> data;
        visitMainData(index, [&](const std::uint8_t* from, std::size_t count) {
            data.insert(data.end(), from, from + count);
        });
        return data;
    }
};

namespace {

// The joined stream's reservoir as frames are added: each frame's main data goes where its
// encoder put it, or later when the frame before ends later.
struct Reservoir {
    std::size_t payload = 0; // payload bytes of the frames so far
    std::size_t end = 0;     // where the main data placed so far ends

    // Where the frame's main data starts; nothing when it does not fit.
    std::optional<std::size_t> place(const Mp3ParsedPiece& piece, std::size_t index) {
        const Mp3FrameLayout& frame = piece.frames[index];
        if (!piece.complete(index) || std::size_t(frame.mainDataBegin) > payload)
            return std::nullopt;
        const std::size_t start = std::max(end, payload - std::size_t(frame.mainDataBegin));
        if (start + frame.mainDataBytes > payload + frame.payload())
            return std::nullopt;
        end = start + frame.mainDataBytes;
        payload += frame.payload();
        return start;
    }
    bool placeAll(const Mp3ParsedPiece& piece, std::int64_t from, std::int64_t to) {
        for (std::int64_t frame = from; frame < to; ++frame) {
            if (!place(piece, piece.index(frame)))
                return false;
        }
        return true;
    }
};

bool sameFrame(const Mp3ParsedPiece& a, const Mp3ParsedPiece& b, std::int64_t frame) {
    const std::size_t i = a.index(frame);
    const std::size_t j = b.index(frame);
    const Mp3FrameLayout& fa = a.frames[i];
    const Mp3FrameLayout& fb = b.frames[j];
    return fa.size == fb.size && a.complete(i) && b.complete(j) && a.mainData(i) == b.mainData(j) &&
           std::memcmp(a.piece.bytes.data() + fa.offset, b.piece.bytes.data() + fb.offset,
                       fa.size) == 0;
}

// The joined stream on its way out: frames go in whole (header, side information, payload),
// then each frame's main data is written over payload bytes of it and the frames before. Bytes
// leave once no later frame's main data can reach them.
class JoinedOutput {
public:
    JoinedOutput(const Mp3Sink& sink, std::size_t batchBytes)
        : sink_(sink), batchBytes_(batchBytes) {}

    void addFrame(const std::uint8_t* bytes, const Mp3FrameLayout& layout, int mainDataBegin) {
        const std::size_t at = buffer_.size();
        buffer_.insert(buffer_.end(), bytes, bytes + layout.size);
        SetMainDataBegin(buffer_.data() + at, layout, mainDataBegin);
        recent_.push_back({flat_, at, at + layout.sideEnd, layout.payload()});
        flat_ += layout.payload();
    }
    std::size_t payload() const { return flat_; }

    // Writes into the payload bytes from `flat` on.
    void put(std::size_t flat, const std::uint8_t* data, std::size_t count) {
        auto frame = recent_.end() - 1;
        while (frame != recent_.begin() && frame->flat > flat)
            --frame;
        while (count > 0) {
            const std::size_t offset = flat - frame->flat;
            const std::size_t part = std::min(count, frame->size - offset);
            std::memcpy(buffer_.data() + frame->payloadAt + offset, data, part);
            data += part;
            flat += part;
            count -= part;
            ++frame;
        }
    }

    // Passes on the frames whose payload ends before `reach`, the furthest back a later frame's
    // main data may start, once enough has gathered.
    bool settle(std::size_t reach) {
        if (buffer_.size() < batchBytes_)
            return true;
        std::size_t done = 0;
        while (done < recent_.size() && recent_[done].flat + recent_[done].size <= reach)
            ++done;
        if (done == 0 || done == recent_.size())
            return true;
        const std::size_t bytes = recent_[done].at;
        if (!sink_(buffer_.data(), bytes))
            return false;
        buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(bytes));
        recent_.erase(recent_.begin(), recent_.begin() + std::ptrdiff_t(done));
        for (Frame& frame : recent_) {
            frame.at -= bytes;
            frame.payloadAt -= bytes;
        }
        return true;
    }
    bool finish() { return buffer_.empty() || sink_(buffer_.data(), buffer_.size()); }

private:
    struct Frame {
        std::size_t flat;      // of its payload's first byte
        std::size_t at;        // of its header, in the buffer
        std::size_t payloadAt; // in the buffer
        std::size_t size;      // of its payload
    };

    const Mp3Sink& sink_;
    std::size_t batchBytes_;
    std::vector<std::uint8_t> buffer_;
    std::deque<Frame> recent_;
    std::size_t flat_ = 0;
};

} // namespace

Mp3Join::Mp3Join() = default;
Mp3Join::~Mp3Join() = default;

bool Mp3Join::plan(const std::vector<Mp3Piece>& pieces, int search) {
    parsed_.assign(pieces.size(), {});
    ranges_.clear();
    seams_.clear();
    if (pieces.empty())
        return false;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!parsed_[i].parse(pieces[i]))
            return false;
    }
    Reservoir fixed; // after the frames decided so far
    std::int64_t from = pieces[0].firstFrame;
    for (std::size_t i = 0; i + 1 < parsed_.size(); ++i) {
        const Mp3ParsedPiece& a = parsed_[i];
        const Mp3ParsedPiece& b = parsed_[i + 1];
        const std::int64_t first = std::max({b.piece.shareStart, b.piece.firstFrame, from + 1});
        const std::int64_t last = std::min({first + search, a.end(), b.end()});
        if (first >= last || !fixed.placeAll(a, from, first))
            return false;
        std::optional<std::int64_t> chosen;
        Reservoir atChosen;
        bool identical = false;
        Reservoir atSeam = fixed; // with the earlier piece's frames up to the seam tried
        for (std::int64_t seam = first; seam < last && !identical; ++seam) {
            Reservoir trial = atSeam;
            if (trial.placeAll(b, seam, b.end())) {
                identical = sameFrame(a, b, seam);
                if (!chosen || identical) {
                    chosen = seam;
                    atChosen = atSeam;
                }
            }
            if (!atSeam.place(a, a.index(seam)))
                break;
        }
        if (!chosen)
            return false;
        ranges_.push_back({i, from, *chosen});
        seams_.push_back({*chosen, identical});
        fixed = atChosen;
        from = *chosen;
    }
    ranges_.push_back({parsed_.size() - 1, from, parsed_.back().end()});
    return fixed.placeAll(parsed_.back(), from, parsed_.back().end());
}

std::int64_t Mp3Join::frames() const {
    std::int64_t count = 0;
    for (const Range& range : ranges_)
        count += range.to - range.from;
    return count;
}

bool Mp3Join::write(const Mp3Sink& sink, std::size_t batchBytes) const {
    JoinedOutput out(sink, batchBytes);
    Reservoir reservoir;
    for (const Range& range : ranges_) {
        const Mp3ParsedPiece& piece = parsed_[range.piece];
        for (std::int64_t frame = range.from; frame < range.to; ++frame) {
            const std::size_t index = piece.index(frame);
            const Mp3FrameLayout& layout = piece.frames[index];
            const std::size_t payload = reservoir.payload;
            // plan() placed every frame.
            std::size_t start = *reservoir.place(piece, index);
            out.addFrame(piece.piece.bytes.data() + layout.offset, layout, int(payload - start));
            piece.visitMainData(index, [&](const std::uint8_t* data, std::size_t count) {
                out.put(start, data, count);
                start += count;
            });
            const std::size_t reach = out.payload();
            if (!out.settle(reach > std::size_t(layout.maxMainDataBegin())
                                ? reach - std::size_t(layout.maxMainDataBegin())
                                : 0))
                return false;
        }
    }
    return out.finish();
}

bool JoinMp3Pieces(const std::vector<Mp3Piece>& pieces, int search, std::vector<std::uint8_t>& out,
                   std::vector<Mp3Seam>* seams) {
    Mp3Join join;
    if (!join.plan(pieces, search))
        return false;
    out.clear();
    join.write([&out](const std::uint8_t* bytes, std::size_t size) {
        out.insert(out.end(), bytes, bytes + size);
        return true;
    });
    if (seams)
        *seams = join.seams();
    return true;
}
