/*
 * Wraps one LAME encoder for constant-bitrate MP3: open() sets it up, encode() turns 16-bit PCM
 * into MP3 bytes, flush() drains what LAME still holds, and infoFrame() then gives the frame
 * describing the finished stream. That frame stands first in the stream but its totals are known
 * only at the end, so room for it goes out first, either from LAME or, when its frame would not
 * hold the data, as zeros from the first encode(). In the latter case the class itself counts the
 * bytes and keeps the CRC of the music.
 */
#include "core/conversion/lame_encoder.h"

#include <lame/lame.h>

#include <climits>
#include <cstring>
#include <mutex>

namespace {

int clampSize(std::size_t size) {
    return size > std::size_t(INT_MAX) ? INT_MAX : static_cast<int>(size);
}

} // namespace

LameEncoder::~LameEncoder() {
    if (lame_)
        lame_close(lame_);
}

bool LameEncoder::open(int sampleRate, int channels, int mode, int bitrateKbps, bool infoFrame) {
    // Indexed by mode, so the order has to follow the mode constants from Mono to DualChannel; the
    // check below lets only that range through. It also refuses a second open() while an encoder
    // is held.
    static constexpr MPEG_mode kModes[] = {MONO, STEREO, JOINT_STEREO, DUAL_CHANNEL};
    if (lame_ || mode < Mono || mode > DualChannel || channels < 1 || channels > 2)
        return false;
    // LAME fills process-wide tables while it sets an encoder up; parallel jobs take turns.
    static std::mutex setUpMutex;
    std::lock_guard lock(setUpMutex);
    lame_ = lame_init();
    if (!lame_)
        return false;
    lame_set_in_samplerate(lame_, sampleRate);
    lame_set_num_channels(lame_, channels);
    lame_set_mode(lame_, kModes[mode]);
    lame_set_VBR(lame_, vbr_off);
    lame_set_brate(lame_, bitrateKbps);
    lame_set_copyright(lame_, 1);
    lame_set_original(lame_, 1);
    lame_set_error_protection(lame_, 0);
    lame_set_extension(lame_, 0);
    lame_set_bWriteVbrTag(lame_, infoFrame ? 1 : 0);
    if (lame_init_params(lame_) < 0) {
        // Clearing the pointer keeps the destructor from closing the encoder twice and lets open()
        // be tried again.
        lame_close(lame_);
        lame_ = nullptr;
        return false;
    }
    channels_ = channels;
    if (infoFrame) {
        info_.sampleRate = lame_get_out_samplerate(lame_);
        info_.mono = channels == 1;
        info_.jointStereo = mode == JointStereo;
        info_.bitrate = lame_get_brate(lame_);
        info_.lowpass = lame_get_lowpassfreq(lame_);
        info_.athType = lame_get_ATHtype(lame_);
        info_.quality = lame_get_quality(lame_);
        info_.vbrQuality = lame_get_VBR_q(lame_);
        info_.sourceRate = sampleRate;
        // LAME keeps a frame at the stream's bitrate for its Info frame when the frame holds it;
        // else the room for one made here comes first.
        ownInfo_ = !LameInfoFrameFits(info_);
        // For LAME's own frame this is the plain frame length without padding: at 44100 Hz and 128
        // kbps, 144 * 128 * 1000 / 44100 gives 417 bytes.
        infoSize_ = ownInfo_ ? MakeInfoFrame(info_).size()
                             : std::size_t((info_.sampleRate >= 32000 ? 144 : 72) * info_.bitrate *
                                           1000 / info_.sampleRate);
    }
    return true;
}

int LameEncoder::outputSampleRate() const {
    return lame_ ? lame_get_out_samplerate(lame_) : 0;
}

std::size_t LameEncoder::samplesPerFrame() const {
    // The result counts the samples of all channels together: 2304 for stereo at 44100 Hz, 1152
    // for mono.
    const std::size_t perChannel = outputSampleRate() >= 32000 ? 1152 : 576;
    return perChannel * std::size_t(channels_);
}

std::size_t LameEncoder::frameOutputBound() const {
    if (channels_ == 0)
        return 0;
    // LAME's worst case is 1.25 bytes per sample of one channel plus 7200: 1440 + 7200 = 8640 for
    // a frame of 1152. The Info frame's room is added because the first call may write it too.
    return samplesPerFrame() * 5 / 4 / std::size_t(channels_) + 7200 + infoSize_;
}

long LameEncoder::counted(long written, std::uint8_t* out) {
    if (written < 0)
        return -1;
    if (ownInfo_) {
        bytes_ += std::uint64_t(written);
        musicCrc_ = Mp3Crc16(out, std::size_t(written), musicCrc_);
    }
    return written;
}

long LameEncoder::encode(const std::int16_t* samples, std::size_t sampleCount, std::uint8_t* out,
                         std::size_t outSize) {
    if (!lame_)
        return -1;
    std::size_t lead = 0;
    if (ownInfo_ && !started_) {
        // The room needs a buffer of at least infoSize_ bytes on the first call; a smaller one
        // fails before anything is written, and started_ stays false.
        if (outSize < infoSize_)
            return -1;
        std::memset(out, 0, infoSize_);
        lead = infoSize_;
        out += lead;
        outSize -= lead;
    }
    started_ = true;
    // LAME wants the count per channel, while sampleCount covers both: 2304 stereo samples are
    // passed as 1152.
    const int perChannel = clampSize(sampleCount / std::size_t(channels_));
    // LAME's buffer functions take the PCM as non-const short pointers but only read them.
    auto* pcm = const_cast<short*>(reinterpret_cast<const short*>(samples));
    const int written =
        channels_ == 1
            ? lame_encode_buffer(lame_, pcm, pcm, perChannel, out, clampSize(outSize))
            : lame_encode_buffer_interleaved(lame_, pcm, perChannel, out, clampSize(outSize));
    // Here out already points past the room, so the zeros enter neither the byte count nor the
    // CRC, yet the caller is told of them through lead.
    const long result = counted(written, out);
    return result < 0 ? -1 : result + long(lead);
}

long LameEncoder::flush(std::uint8_t* out, std::size_t outSize) {
    if (!lame_)
        return -1;
    if (ownInfo_ && !started_) {
        // Nothing was encoded: the stream still opens with the room for its Info frame.
        std::uint8_t none = 0;
        const long lead = encode(reinterpret_cast<const std::int16_t*>(&none), 0, out, outSize);
        if (lead < 0)
            return -1;
        // The empty encode() has set started_, so this nested call goes straight to LAME's flush
        // and does not come back here.
        const long rest = flush(out + lead, outSize - std::size_t(lead));
        return rest < 0 ? -1 : rest + lead;
    }
    return counted(lame_encode_flush(lame_, out, clampSize(outSize)), out);
}

int LameEncoder::encoderDelay() const {
    return lame_ ? lame_get_encoder_delay(lame_) : 0;
}

std::vector<std::uint8_t> LameEncoder::infoFrame() const {
    if (!lame_ || infoSize_ == 0)
        return {};
    if (!ownInfo_) {
        std::vector<std::uint8_t> frame(infoSize_);
        // LAME returns 0 when it has no tag and the size needed when the buffer is too small, so
        // anything but the length worked out in open() yields an empty result.
        if (lame_get_lametag_frame(lame_, frame.data(), frame.size()) != infoSize_)
            return {};
        return frame;
    }
    std::vector<std::uint8_t> frame = MakeInfoFrame(info_);
    Mp3InfoTotals totals;
    totals.frames = std::uint32_t(lame_get_frameNum(lame_));
    // bytes_ holds the music alone, so the frame's own size is added. The totals and the padding
    // are final only after flush().
    totals.bytes = std::uint32_t(infoSize_ + bytes_);
    totals.musicCrc = musicCrc_;
    totals.delay = lame_get_encoder_delay(lame_);
    totals.padding = lame_get_encoder_padding(lame_);
    if (!SetInfoTotals(frame, totals))
        return {};
    return frame;
}
