#include "core/audio/container_open.h"

#include <QFile>

#include <atomic>

namespace audio {
namespace {

std::atomic<std::uint64_t> opened{0};

} // namespace

ff::FormatPtr openContainer(const QString& path, const AVInputFormat* input) {
    opened.fetch_add(1, std::memory_order_relaxed);
    AVFormatContext* raw = nullptr;
    const QByteArray localPath = QFile::encodeName(path);
    if (avformat_open_input(&raw, localPath.constData(), input, nullptr) < 0)
        return nullptr;
    return ff::FormatPtr(raw);
}

std::uint64_t containerOpenCount() {
    return opened.load(std::memory_order_relaxed);
}

} // namespace audio
