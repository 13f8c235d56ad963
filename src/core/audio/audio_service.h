#pragma once

// The audio layer: decoding streams (FFmpeg), decoding mixers that resample and remix
// (swresample), and playing streams on the default output device. Streams are addressed by
// 32-bit handles; 0 means failure. All functions are thread-safe; one stream is used by one
// thread at a time.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct Chapter;

namespace audio {

class SourceFile;

using Handle = std::uint32_t;

// Stream flags.
constexpr std::uint32_t kSample8Bits = 0x1;
constexpr std::uint32_t kStreamPrescan = 0x20000;
constexpr std::uint32_t kMixerEnd = 0x10000;
constexpr std::uint32_t kStreamDecode = 0x200000;

// Which decoder a file is opened with.
enum class StreamKind { RawAac, Mp4Aac, Alac };

// Activity of a channel.
enum class Activity { Stopped = 0, Playing = 1, Paused = 3 };

struct ChannelInfo {
    std::uint32_t freq = 0;  // sample rate in Hz
    std::uint32_t chans = 0; // channel count
    std::uint32_t flags = 0; // stream flags (kSample8Bits, kStreamDecode, ...)
};

// True when the FFmpeg libraries found at run time are the ones the program was built with.
bool versionMatches();
// Text naming the FFmpeg library versions found at run time and at build time.
QString versionText();

// Opens the default output device at 44100 Hz. Without it, playing streams cannot be made;
// decoding streams and mixers work regardless.
bool initOutput();
// Releases the output device and every stream.
void freeAll();

// Opens a file as a decoding stream (decode set) or a playing stream: a ".aac" file as raw
// ADTS, anything else as MP4 with AAC inside, then, when that fails, as MP4 with Apple Lossless.
// An extension may lie (an MP4 file named ".aac", an ADTS stream named ".m4a"): when the
// readers it points to fail, the others are tried.
Handle OpenAudioStream(const QString& path, bool decode, bool prescan);
// The same for a file opened already: each reader tried reads it at a place of its own.
Handle OpenAudioStream(const std::shared_ptr<const SourceFile>& file, bool decode, bool prescan);
// Opens a file with one decoder; flags as for OpenAudioStream.
Handle streamCreateFile(StreamKind kind, const QString& path, std::uint32_t flags);
bool streamFree(Handle handle);

bool channelGetInfo(Handle handle, ChannelInfo* info);
// The sample rate attribute.
bool channelGetRate(Handle handle, float* rate);
// Reads up to `bytes` bytes of interleaved signed 16-bit PCM; -1 on error, 0 at the end.
std::int32_t channelGetData(Handle handle, void* buffer, std::uint32_t bytes);
Activity channelIsActive(Handle handle);
// Length and position in bytes of PCM; -1 on error or when unknown.
std::int64_t channelGetLength(Handle handle);
std::int64_t channelGetPosition(Handle handle);
bool channelSetPosition(Handle handle, std::uint64_t bytes);
double channelBytes2Seconds(Handle handle, std::int64_t bytes);

// What decoding a stream met so far, in seconds of the stream. A mixer reports its source's.
struct DecodeReport {
    struct Range {
        double from = 0;
        double to = 0;
    };
    std::vector<Range> damaged; // stretches that did not decode; silence stands in their place
    double endedAt = -1;        // where the audio ended, when before statedLength; else -1
    double statedLength = -1;   // the length the container states; -1 when it states none
};
bool channelGetDecodeReport(Handle handle, DecodeReport* report);

// The chapters of a decoding stream's file as ReadChapters reads them (see chapter_reader.h),
// taken from the stream's own opening of the file; empty for raw ADTS.
bool streamGetChapters(Handle handle, std::vector<Chapter>* chapters);

// Playback of a playing stream (not a decoding one).
bool channelPlay(Handle handle, bool restart);
bool channelStop(Handle handle);

// A decoding mixer with the given rate and channel count; flags kStreamDecode and kMixerEnd.
Handle mixerStreamCreate(std::uint32_t freq, std::uint32_t chans, std::uint32_t flags);
// Adds a decoding stream as the mixer's source; the mixer keeps it alive until both are freed.
bool mixerStreamAddChannel(Handle mixer, Handle source, std::uint32_t flags);

// --- Output device plumbing (the playback library installs the real device) ---

// A sink for one playing stream. `pull` delivers PCM from the stream: the bytes written, 0 when
// nothing fits now, -1 at the end of the stream.
class OutputVoice {
public:
    virtual ~OutputVoice() = default;
    virtual bool start() = 0;
    virtual void stop() = 0;
    // Bytes the device has played since the last start.
    virtual std::int64_t playedBytes() const = 0;
    virtual bool finished() const = 0;
};

class OutputDevice {
public:
    using Pull = std::function<std::int64_t(char* data, std::int64_t maxBytes)>;
    virtual ~OutputDevice() = default;
    virtual bool open(int rate) = 0;
    virtual std::unique_ptr<OutputVoice> makeVoice(int rate, int channels, Pull pull) = 0;
};

using OutputDeviceFactory = std::function<std::unique_ptr<OutputDevice>()>;
// Installed once by the program before initOutput.
void setOutputDeviceFactory(OutputDeviceFactory factory);

} // namespace audio
