/*
 * Measures 16-bit audio while it streams past and answers for one part or for several joined
 * parts. A LoudnessMeter owns one libebur128 state for its whole life; a Loudness shares meters
 * and asks libebur128 about all their states at once, since gated loudness cannot be had by
 * averaging the parts' own values. A meter without a state ignores samples and reports a peak of
 * 0.
 */
#include "core/conversion/loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>

namespace {

ebur128_state* stateOf(void* state) {
    return static_cast<ebur128_state*>(state);
}

} // namespace

// The histogram keeps a state small whatever the audio's length, and lets states be combined.
LoudnessMeter::LoudnessMeter(int sampleRate, int channels) : channels_(channels) {
    if (sampleRate > 0 && channels > 0)
        state_ = ebur128_init(unsigned(channels), static_cast<unsigned long>(sampleRate),
                              EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK | EBUR128_MODE_HISTOGRAM);
}

LoudnessMeter::~LoudnessMeter() {
    if (state_) {
        ebur128_state* state = stateOf(state_);
        ebur128_destroy(&state);
    }
}

// libebur128 counts samples per channel, so 51200 stereo samples go in as 25600 frames; a trailing
// piece of a frame is dropped.
void LoudnessMeter::add(const std::int16_t* samples, std::size_t sampleCount) {
    if (state_ && sampleCount >= std::size_t(channels_))
        ebur128_add_frames_short(stateOf(state_), samples, sampleCount / std::size_t(channels_));
}

double LoudnessMeter::peak() const {
    double highest = 0;
    for (int channel = 0; state_ && channel < channels_; ++channel) {
        double value = 0;
        if (ebur128_sample_peak(stateOf(state_), unsigned(channel), &value) == EBUR128_SUCCESS)
            highest = std::max(highest, value);
    }
    return highest;
}

void Loudness::add(std::shared_ptr<const LoudnessMeter> part) {
    if (part && part->valid())
        parts_.push_back(std::move(part));
}

void Loudness::add(const Loudness& other) {
    parts_.insert(parts_.end(), other.parts_.begin(), other.parts_.end());
}

std::optional<double> Loudness::integrated() const {
    if (parts_.empty())
        return std::nullopt;
    std::vector<ebur128_state*> states;
    for (const auto& part : parts_)
        states.push_back(stateOf(part->state_));
    // Silence comes back from libebur128 as negative infinity, which the finite check turns into
    // no value.
    double value = 0;
    if (ebur128_loudness_global_multiple(states.data(), states.size(), &value) != EBUR128_SUCCESS ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

double Loudness::peak() const {
    double highest = 0;
    for (const auto& part : parts_)
        highest = std::max(highest, part->peak());
    return highest;
}
