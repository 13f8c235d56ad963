#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// How loud some audio is, measured as it passes by ITU-R BS.1770 (libebur128): the integrated
// loudness with its gating, and the sample peak.
class LoudnessMeter {
public:
    LoudnessMeter(int sampleRate, int channels);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    // False when libebur128 refused the format.
    bool valid() const { return state_ != nullptr; }
    // Interleaved 16-bit samples, all channels counted.
    void add(const std::int16_t* samples, std::size_t sampleCount);

    double peak() const;

private:
    friend class Loudness;
    void* state_ = nullptr; // libebur128's state

    int channels_ = 0;
};

// The loudness of audio heard one part after another, such as a file encoded in pieces. The
// gating sees the blocks of all the parts together.
class Loudness {
public:
    void add(std::shared_ptr<const LoudnessMeter> part);
    // The parts of `other` after these.
    void add(const Loudness& other);
    bool empty() const { return parts_.empty(); }

    // In LUFS; none for silence, or audio too short for one 400 ms block.
    std::optional<double> integrated() const;
    // The highest sample, 1.0 at full scale.
    double peak() const;

private:
    std::vector<std::shared_ptr<const LoudnessMeter>> parts_;
};

// ReplayGain 2.0: the gain that brings audio to -18 LUFS.
inline constexpr double kReplayGainReference = -18.0;
