#pragma once

#include "core/audio/audio_service.h"
#include "core/audio/chapter_reader.h"
#include "core/audio/source_file.h"
#include "core/audio/stream_handle.h"

#include <QString>

#include <memory>
#include <vector>

// One conversion's source, opened once: its audio opened and probed when first asked for, its
// chapters taken from that same opening, its tags read through that same opening of the file.
// The file converter makes one for a request and hands it down to the writers; a writer called
// with a path makes its own.
//
// The stream is decoded by one writer, from its start: whoever asks for it before (the list
// entry's length, the chapters, a segment plan) only looks at what the opening found.
class OpenedSource {
public:
    explicit OpenedSource(const QString& path) : path_(path) {}
    OpenedSource(const OpenedSource&) = delete;
    OpenedSource& operator=(const OpenedSource&) = delete;

    const QString& path() const { return path_; }
    // The opening every reader of the source shares, made on the first call; nullptr when the
    // file cannot be opened.
    const std::shared_ptr<const audio::SourceFile>& file();

    // The decoding stream (see OpenAudioStream), opened on the first call; 0 when the file
    // cannot be decoded.
    audio::Handle stream();
    // The chapters, as ReadChapters reads them. Taken from the stream's opening; a file whose
    // audio cannot be decoded is read for them on its own, so it is split (and fails) as before.
    std::vector<Chapter> chapters();
    // The length a conversion gives, in seconds, as AudioLengthSeconds tells it; -1 when unknown.
    double lengthSeconds();

private:
    QString path_;
    bool fileOpened_ = false;
    std::shared_ptr<const audio::SourceFile> file_;
    bool opened_ = false;
    StreamHandle stream_;
};
