/*
 * Maps integer handles to audio channels and forwards each call to the channel behind its handle.
 * A call looks its channel up under the table's mutex, lets go of that, and then works under the
 * channel's own mutex, so a long decode on one channel does not hold up lookups of others. Streams
 * and mixers enter the table once they are built, and 0 stands for a failed creation. Playing
 * streams need an output device, so setOutputDeviceFactory and initOutput have to come before
 * them; decoding streams and mixers do without.
 */
#include "core/audio/audio_service.h"

#include "core/audio/channels.h"
#include "core/audio/decoder.h"
#include "core/audio/play_stream.h"
#include "core/util/file_types.h"

extern "C" {
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/version.h>
#include <libswresample/version.h>
}

#include <mutex>
#include <unordered_map>

namespace audio {
namespace {

// The handle table. Handles count up and are never reused within a run.
struct Registry {
    // Guards all the other members; it is not recursive, so code that holds it must not call add()
    // or find().
    std::mutex mutex;
    std::unordered_map<Handle, std::shared_ptr<Channel>> channels;
    Handle next = 1;
    OutputDeviceFactory factory;
    std::unique_ptr<OutputDevice> device;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

Handle add(std::shared_ptr<Channel> channel) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    Handle handle = r.next++;
    // A counter that wraps to 0 moves on to 1, because callers read 0 as failure.
    if (r.next == 0)
        r.next = 1;
    r.channels.emplace(handle, std::move(channel));
    return handle;
}

// The returned reference keeps the channel alive even if another thread frees the handle
// meanwhile. An unknown handle gives null.
std::shared_ptr<Channel> find(Handle handle) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.channels.find(handle);
    return it == r.channels.end() ? nullptr : it->second;
}

// FFmpeg packs a version as major, minor and micro, with 8 bits each for the last two: 0x3C0364 is
// 60.3.100, so the shift leaves 60.
unsigned majorOf(unsigned version) {
    return version >> 16;
}

} // namespace

// The functions report the libraries loaded at run time, the macros the headers this program was
// built with.
bool versionMatches() {
    // FFmpeg keeps its ABI within a major version; a different major is a different library.
    return majorOf(avformat_version()) == LIBAVFORMAT_VERSION_MAJOR &&
           majorOf(avcodec_version()) == LIBAVCODEC_VERSION_MAJOR &&
           majorOf(avutil_version()) == LIBAVUTIL_VERSION_MAJOR &&
           majorOf(swresample_version()) == LIBSWRESAMPLE_VERSION_MAJOR;
}

QString versionText() {
    auto text = [](unsigned v) {
        return QStringLiteral("%1.%2.%3").arg(v >> 16).arg((v >> 8) & 0xFF).arg(v & 0xFF);
    };
    return QStringLiteral("libavformat %1 (built with %2), libavcodec %3 (built with %4), "
                          "libswresample %5 (built with %6), libavutil %7 (built with %8)")
        .arg(text(avformat_version()), text(LIBAVFORMAT_VERSION_INT), text(avcodec_version()),
             text(LIBAVCODEC_VERSION_INT), text(swresample_version()),
             text(LIBSWRESAMPLE_VERSION_INT), text(avutil_version()), text(LIBAVUTIL_VERSION_INT));
}

// Takes effect at the next initOutput that has to open a device; one already open stays in use.
void setOutputDeviceFactory(OutputDeviceFactory factory) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.factory = std::move(factory);
}

// Repeated calls succeed without opening a second device. The factory and open() run with the
// table locked, so neither may call back into functions that use the table.
bool initOutput() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (r.device)
        return true;
    if (!r.factory)
        return false;
    std::unique_ptr<OutputDevice> device = r.factory();
    if (!device || !device->open(44100))
        return false;
    // Stored only after open() succeeded, so a failed attempt leaves no device behind and can be
    // repeated.
    r.device = std::move(device);
    return true;
}

// Empties the table and takes the device under the lock, then releases the channels outside it, so
// that waiting for a busy channel does not block the table. Old handles are unknown from the swap
// on, and initOutput can open a new device afterwards.
void freeAll() {
    Registry& r = registry();
    std::unordered_map<Handle, std::shared_ptr<Channel>> channels;
    std::unique_ptr<OutputDevice> device;
    {
        std::lock_guard lock(r.mutex);
        channels.swap(r.channels);
        device.swap(r.device);
    }
    // Voices go before the device they play on.
    for (auto& [handle, channel] : channels) {
        // Waits for a call still running on this channel.
        std::lock_guard lock(channel->mutex);
        channel->release();
    }
    // Locals are destroyed in reverse order, which would end the device first; clearing here drops
    // these channel references before it.
    channels.clear();
}

namespace {

// Builds a decoder and wraps it in a decoding or playing stream, depending on kStreamDecode. Gives
// 0 when the decoder does not open, the stream is not valid, or a playing stream finds no device
// or cannot attach to it.
Handle createStream(StreamKind kind, std::shared_ptr<const SourceFile> file, std::uint32_t flags,
                    bool alacWithoutAac) {
    std::unique_ptr<AudioDecoder> decoder =
        AudioDecoder::open(kind, std::move(file), alacWithoutAac);
    if (!decoder)
        return 0;
    if (flags & kStreamDecode) {
        auto stream = std::make_shared<DecodeStream>(std::move(decoder), flags);
        return stream->valid() ? add(stream) : 0;
    }
    auto stream = std::make_shared<PlayStream>(std::move(decoder), flags);
    if (!stream->valid())
        return 0;
    {
        // The lock keeps the device from being swapped out while the stream attaches. The block
        // must end before add(), which takes the same mutex.
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        if (!r.device || !stream->attach(*r.device))
            return 0;
    }
    return add(stream);
}

} // namespace

Handle streamCreateFile(StreamKind kind, const QString& path, std::uint32_t flags) {
    return createStream(kind, SourceFile::open(path), flags, false);
}

Handle OpenAudioStream(const QString& path, bool decode, bool prescan) {
    return OpenAudioStream(SourceFile::open(path), decode, prescan);
}

// Tries the reader kinds in turn on the one opened file and returns the first handle that works; 0
// when none does.
Handle OpenAudioStream(const std::shared_ptr<const SourceFile>& file, bool decode, bool prescan) {
    if (!file)
        return 0;
    const QString& path = file->path();
    std::uint32_t flags = 0;
    if (decode)
        flags |= kStreamDecode;
    if (prescan)
        flags |= kStreamPrescan;
    // Both lists hold the same three kinds, so the file type decides only the order in which they
    // are tried.
    static constexpr StreamKind kAacFirst[] = {StreamKind::RawAac, StreamKind::Mp4Aac,
                                               StreamKind::Alac};
    static constexpr StreamKind kMp4First[] = {StreamKind::Mp4Aac, StreamKind::Alac,
                                               StreamKind::RawAac};
    const bool rawAac = TFile::fileType(path) == TFile::kAac;
    for (const StreamKind kind : rawAac ? kAacFirst : kMp4First) {
        // An MP4 file with Apple Lossless inside is decoded from the opening that looked for AAC;
        // the Alac reader opens it again only when that failed.
        if (const Handle handle = createStream(kind, file, flags, kind == StreamKind::Mp4Aac))
            return handle;
    }
    return 0;
}

// The entry leaves the table first, so new lookups fail at once; release() then waits for a call
// in progress. Freeing the same handle again gives false.
bool streamFree(Handle handle) {
    std::shared_ptr<Channel> channel;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        const auto it = r.channels.find(handle);
        if (it == r.channels.end())
            return false;
        channel = std::move(it->second);
        r.channels.erase(it);
    }
    std::lock_guard lock(channel->mutex);
    channel->release();
    return true;
}

bool channelGetInfo(Handle handle, ChannelInfo* info) {
    const auto channel = find(handle);
    if (!channel || !info)
        return false;
    std::lock_guard lock(channel->mutex);
    *info = channel->info();
    return true;
}

bool channelGetRate(Handle handle, float* rate) {
    const auto channel = find(handle);
    if (!channel || !rate)
        return false;
    std::lock_guard lock(channel->mutex);
    *rate = static_cast<float>(channel->info().freq);
    return true;
}

std::int32_t channelGetData(Handle handle, void* buffer, std::uint32_t bytes) {
    const auto channel = find(handle);
    if (!channel || !buffer)
        return -1;
    // Held for the whole read, so a seek or a free from another thread waits until the data is
    // delivered.
    std::lock_guard lock(channel->mutex);
    return channel->read(buffer, bytes);
}

Activity channelIsActive(Handle handle) {
    const auto channel = find(handle);
    // An unknown or freed handle counts as stopped, so a loop polling for the end finishes.
    if (!channel)
        return Activity::Stopped;
    std::lock_guard lock(channel->mutex);
    return channel->activity();
}

std::int64_t channelGetLength(Handle handle) {
    const auto channel = find(handle);
    if (!channel)
        return -1;
    std::lock_guard lock(channel->mutex);
    return channel->length();
}

std::int64_t channelGetPosition(Handle handle) {
    const auto channel = find(handle);
    if (!channel)
        return -1;
    std::lock_guard lock(channel->mutex);
    return channel->position();
}

bool channelSetPosition(Handle handle, std::uint64_t bytes) {
    const auto channel = find(handle);
    if (!channel)
        return false;
    std::lock_guard lock(channel->mutex);
    return channel->setPosition(bytes);
}

// Bytes are counted as 16-bit samples over all channels: at 44100 Hz stereo a second takes 176400
// bytes, so 352800 give 2.0. A negative count, such as the -1 of a failed length query, gives -1
// again.
double channelBytes2Seconds(Handle handle, std::int64_t bytes) {
    const auto channel = find(handle);
    if (!channel || bytes < 0)
        return -1;
    std::lock_guard lock(channel->mutex);
    const ChannelInfo format = channel->info();
    return static_cast<double>(bytes) / (static_cast<double>(format.freq) * format.chans * 2);
}

bool streamGetChapters(Handle handle, std::vector<Chapter>* chapters) {
    // The cast passes a null from find() through, so an unknown handle and a channel that is no
    // DecodeStream both end in false.
    const auto stream = std::dynamic_pointer_cast<DecodeStream>(find(handle));
    if (!stream || !chapters)
        return false;
    std::lock_guard lock(stream->mutex);
    *chapters = stream->decoder().chapters();
    return true;
}

bool channelGetDecodeReport(Handle handle, DecodeReport* report) {
    const auto channel = find(handle);
    if (!channel || !report)
        return false;
    std::lock_guard lock(channel->mutex);
    return channel->decodeReport(report);
}

bool channelPlay(Handle handle, bool restart) {
    const auto channel = find(handle);
    if (!channel)
        return false;
    std::lock_guard lock(channel->mutex);
    return channel->play(restart);
}

bool channelStop(Handle handle) {
    const auto channel = find(handle);
    if (!channel)
        return false;
    std::lock_guard lock(channel->mutex);
    return channel->stop();
}

// Needs no output device. A rate outside 1000 to 384000, a channel count outside 1 to 8 or a
// missing kStreamDecode flag gives 0.
Handle mixerStreamCreate(std::uint32_t freq, std::uint32_t chans, std::uint32_t flags) {
    // Decoding mixers only: playback goes through playing streams.
    if (freq < 1000 || freq > 384000 || chans < 1 || chans > 8 || !(flags & kStreamDecode))
        return 0;
    return add(std::make_shared<MixerStream>(freq, chans, flags));
}

bool mixerStreamAddChannel(Handle mixer, Handle source, std::uint32_t) {
    const auto mixerChannel = std::dynamic_pointer_cast<MixerStream>(find(mixer));
    const auto sourceChannel = std::dynamic_pointer_cast<DecodeStream>(find(source));
    // The extra cast turns away a source that is a PlayStream even though it passed as a
    // DecodeStream.
    if (!mixerChannel || !sourceChannel || std::dynamic_pointer_cast<PlayStream>(sourceChannel))
        return false;
    std::lock_guard lock(mixerChannel->mutex);
    return mixerChannel->addSource(sourceChannel);
}

} // namespace audio
