/*
 * Opens the source on first use and keeps the result, so stream and length share one opening;
 * chapters reads the path separately when the stream yields none.
 */
#include "core/conversion/opened_source.h"

const std::shared_ptr<const audio::SourceFile>& OpenedSource::file() {
    if (!fileOpened_) {
        // Set before the attempt, so a failed open is remembered and not tried again.
        fileOpened_ = true;
        file_ = audio::SourceFile::open(path_);
    }
    return file_;
}

audio::Handle OpenedSource::stream() {
    if (!opened_) {
        opened_ = true;
        stream_.reset(audio::OpenAudioStream(file(), true, false));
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
    // A missing stream counts as -1 bytes and so takes the same exit as a negative length.
    const std::int64_t bytes = stream() ? audio::channelGetLength(stream()) : -1;
    return bytes < 0 ? -1 : audio::channelBytes2Seconds(stream(), bytes);
}
