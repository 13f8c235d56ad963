#pragma once

#include "core/audio/audio_service.h"

// Owns one handle of the audio layer and frees it on every way out.
class StreamHandle {
public:
    StreamHandle() = default;
    explicit StreamHandle(audio::Handle handle) : handle_(handle) {}
    ~StreamHandle() { reset(); }
    StreamHandle(const StreamHandle&) = delete;
    StreamHandle& operator=(const StreamHandle&) = delete;

    audio::Handle get() const { return handle_; }
    explicit operator bool() const { return handle_ != 0; }

    void reset(audio::Handle handle = 0) {
        if (handle_)
            audio::streamFree(handle_);
        handle_ = handle;
    }

private:
    audio::Handle handle_ = 0;
};
