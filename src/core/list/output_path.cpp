/*
 * Derives output paths from source paths and looks up output formats. One static table holds the
 * formats: formatInfo indexes it, formatForWord searches it, and OutputPath takes the new
 * extension from it. A separate check asks whether a folder can be entered.
 */
#include "core/list/output_path.h"

#include "core/util/string_utils.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {

QString withExtension(const QString& path, const QString& extension) {
    const qsizetype nameStart = path.lastIndexOf(u'/') + 1;
    // The search covers the whole path, so the dot may belong to a folder: in "/a.b/song" it is at
    // 2, before nameStart 5, and the extension is appended.
    const qsizetype dot = path.lastIndexOf(u'.');
    // A dot that starts the name (".hidden") marks a hidden file, not an extension.
    if (dot > nameStart)
        return path.left(dot) + extension;
    return path + extension;
}

} // namespace

const std::array<OutputFormatInfo, 2>& outputFormats() {
    // Entries must keep the enum's numeric order, since formatInfo uses the value as index.
    static constexpr std::array<OutputFormatInfo, 2> formats{{
        {OutputFormat::Wav, QLatin1String("WAV"), QLatin1String("wav"), QLatin1String("wav")},
        {OutputFormat::Mp3, QLatin1String("MP3"), QLatin1String("mp3"), QLatin1String("mp3")},
    }};
    return formats;
}

const OutputFormatInfo& formatInfo(OutputFormat format) {
    return outputFormats()[std::size_t(format)];
}

std::optional<OutputFormat> formatForWord(QStringView word) {
    for (const OutputFormatInfo& info : outputFormats()) {
        if (word.compare(info.word, Qt::CaseInsensitive) == 0)
            return info.format;
    }
    return std::nullopt;
}

QString OutputPath(const QString& source, OutputFormat format, const QString& outputFolder) {
    const QString destination = withExtension(source, u'.' + QString(formatInfo(format).extension));
    if (outputFolder.isEmpty())
        return destination;
    return NormalizeFolderPath(outputFolder) + destination.mid(destination.lastIndexOf(u'/') + 1);
}

bool CanEnterFolder(const QString& folder) {
    // access() asks the kernel, so it sees what the permission bits alone do not (root, ACLs).
    const QFileInfo info(folder);
    // An executable file would pass X_OK too, hence isDir() first.
    return info.isDir() && ::access(QFile::encodeName(folder).constData(), X_OK) == 0;
}
