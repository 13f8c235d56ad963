#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>
#include <cstdint>

// A bounds-checked reader over a byte range that the tag readers share. A read past the end
// never touches memory outside the range: it yields zeros (or a shorter array) and sets the
// sticky failed() flag, so a parser can read a whole header and test once.
class ByteCursor {
public:
    ByteCursor() = default;
    explicit ByteCursor(QByteArrayView bytes) : data_(bytes) {}

    qsizetype size() const { return data_.size(); }
    qsizetype offset() const { return pos_; }
    qsizetype remaining() const { return data_.size() - pos_; }
    bool atEnd() const { return pos_ >= data_.size(); }
    bool failed() const { return failed_; }
    void clearFailure() { failed_ = false; }

    // Moves to an absolute offset; an offset outside 0..size() fails and moves to the end.
    bool seek(qsizetype offset) {
        if (offset < 0 || offset > data_.size()) {
            failed_ = true;
            pos_ = data_.size();
            return false;
        }
        pos_ = offset;
        return true;
    }
    bool skip(qsizetype count) {
        return count >= 0 && count <= remaining() ? seek(pos_ + count) : fail();
    }

    // The byte at an absolute offset without moving; 0 outside the range (not a failure).
    std::uint8_t peekAt(qsizetype offset) const {
        return offset >= 0 && offset < data_.size() ? std::uint8_t(data_[offset]) : 0;
    }

    std::uint8_t u8() { return std::uint8_t(take(1)); }
    std::uint32_t be16() { return std::uint32_t(take(2)); }
    std::uint32_t be24() { return std::uint32_t(take(3)); }
    std::uint32_t be32() { return std::uint32_t(take(4)); }
    std::uint32_t le32() {
        const std::uint32_t v = be32();
        return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
    }
    // Four bytes of 7 bits each, most significant first (the ID3v2 tag size). The caller
    // checks that each byte is below 0x80 where that matters.
    std::uint32_t syncsafe28() {
        const std::uint32_t v = be32();
        return ((v & 0x7F000000u) >> 3) | ((v & 0x7F0000u) >> 2) | ((v & 0x7F00u) >> 1) |
               (v & 0x7Fu);
    }

    // Up to count bytes; fewer (and failed()) when the range ends first.
    QByteArray bytes(qsizetype count) {
        if (count < 0)
            count = 0;
        const qsizetype n = count <= remaining() ? count : remaining();
        if (n < count)
            failed_ = true;
        QByteArray out(data_.data() + pos_, n);
        pos_ += n;
        return out;
    }
    // Bytes up to a zero byte (not included); the zero byte is passed over. Without a zero
    // byte the rest of the range is taken.
    QByteArray untilZero() {
        qsizetype end = pos_;
        while (end < data_.size() && data_[end] != '\0')
            ++end;
        QByteArray out(data_.data() + pos_, end - pos_);
        pos_ = end < data_.size() ? end + 1 : end;
        return out;
    }
    bool startsWith(QByteArrayView prefix) const {
        return remaining() >= prefix.size() && data_.sliced(pos_, prefix.size()) == prefix;
    }
    QByteArrayView view(qsizetype offset, qsizetype count) const {
        if (offset < 0 || count < 0 || offset > data_.size() || count > data_.size() - offset)
            return {};
        return data_.sliced(offset, count);
    }

private:
    bool fail() {
        failed_ = true;
        return false;
    }
    std::uint64_t take(int count) {
        std::uint64_t v = 0;
        for (int i = 0; i < count; ++i) {
            v <<= 8;
            if (pos_ < data_.size())
                v |= std::uint8_t(data_[pos_++]);
            else
                failed_ = true;
        }
        return v;
    }

    QByteArrayView data_;
    qsizetype pos_ = 0;
    bool failed_ = false;
};
