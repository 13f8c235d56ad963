#include "core/conversion/engine/conversion_settings.h"

#include <algorithm>

QString formatName(OutputFormat format) {
    return format == OutputFormat::Wav ? QStringLiteral("WAV") : QStringLiteral("MP3");
}

int autoSegments(int freeWorkers, int filesLeft) {
    if (freeWorkers <= 1)
        return 1;
    return std::max(1, freeWorkers / std::max(1, filesLeft));
}

FileConversionRequest makeRequest(const ConversionSettings& settings, const QString& source,
                                  const QString& destination, const QString& makerUrl) {
    FileConversionRequest request;
    request.source = source;
    request.destination = destination;
    request.format = settings.format;
    request.mp3 = settings.mp3;
    request.unicodeTags = settings.unicodeTags;
    request.chapters = settings.chapters;
    request.segments = settings.segments;
    request.makerUrl = makerUrl;
    return request;
}
