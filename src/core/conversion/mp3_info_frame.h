#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The Info frame that opens a gapless MP3: a silent first frame whose Xing header counts the
// stream's frames and bytes and whose LAME extension tells the encoder's delay and padding, so
// that decoders cut exactly the samples the encoder added at both ends.

// What the Info frame says of the stream it opens.
struct Mp3InfoTotals {
    std::uint32_t frames = 0;   // audio frames, the Info frame not counted
    std::uint32_t bytes = 0;    // the whole stream, the Info frame counted
    std::uint16_t musicCrc = 0; // over the audio frames' bytes
    int delay = 0;              // samples per channel the encoder put before the audio
    int padding = 0;            // and after it, to the end of the last frame
};

// The CRC-16 of the LAME extension (polynomial 0x8005, reflected, from `crc`).
std::uint16_t Mp3Crc16(const std::uint8_t* data, std::size_t size, std::uint16_t crc = 0);

// Writes the totals into an Info frame (LAME's own or MakeInfoFrame's) and renews its CRC. False
// when the frame holds no Info header with a LAME extension.
bool SetInfoTotals(std::vector<std::uint8_t>& frame, const Mp3InfoTotals& totals);

// The stream an Info frame is made for, as LAME was set up.
struct Mp3InfoFormat {
    int sampleRate = 44100; // of the output
    bool mono = false;
    bool jointStereo = false;
    int bitrate = 128; // kbit/s
    int lowpass = 0;   // Hz
    int athType = 4;
    int quality = 3;
    int vbrQuality = 4;
    int sourceRate = 44100; // of the samples LAME gets
};

// Whether LAME keeps room for its own Info frame: it does when the frame at the stream's bitrate
// holds the Xing header and the LAME extension, and writes none otherwise.
bool LameInfoFrameFits(const Mp3InfoFormat& format);

// An Info frame for a stream LAME made none for (see LameInfoFrameFits): the frame header of the
// stream at the lowest bitrate whose frame holds the headers, filled as LAME fills its own, with
// zero totals.
std::vector<std::uint8_t> MakeInfoFrame(const Mp3InfoFormat& format);
