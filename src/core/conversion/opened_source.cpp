#include "core/conversion/opened_source.h"

audio::Handle OpenedSource::stream() {
    if (!opened_) {
        opened_ = true;
        stream_.reset(audio::OpenAudioStream(path_, true, false));
    }
    return stream_.get();
}

std::vector<Chapter> OpenedSource::chapters() {
    std::vector<Chapter> chapters;
    if (!stream() || !audio::streamGetChapters(stream(), &chapters))
        return ReadChapters(path_);
    return chapters;
}

double OpenedSource::lengthSeconds() {
    const std::int64_t bytes = stream() ? audio::channelGetLength(stream()) : -1;
    return bytes < 0 ? -1 : audio::channelBytes2Seconds(stream(), bytes);
}
