/*
 * Turns the path of a file that failed to convert into one message for the user, asking the file
 * system first and probing the codecs only when that finds nothing.
 */
#include "core/conversion/source_problem.h"

#include "core/audio/probe.h"

#include <QFileInfo>

QString SourceFileProblem(const QString& path) {
    const QFileInfo info(path);
    // Tested first, since a missing file also counts as unreadable and has size 0.
    if (!info.exists())
        return QStringLiteral("no such file");
    if (info.isDir())
        return QStringLiteral("is a folder, not an audio file");
    if (!info.isReadable())
        return QStringLiteral("cannot be read (permission denied)");
    if (info.size() == 0)
        return QStringLiteral("empty file");
    return {};
}

QString SourceProblem(const QString& path) {
    if (QString problem = SourceFileProblem(path); !problem.isEmpty())
        return problem;
    std::optional<QStringList> codecs = audio::audioCodecNames(path);
    if (codecs)
        codecs->removeDuplicates();
    if (codecs && codecs->isEmpty())
        return QStringLiteral("holds no audio");
    // One AAC or ALAC stream is enough to get past this, so AAC beside Opus ends at the last
    // message.
    if (codecs && !codecs->contains(QStringLiteral("AAC")) &&
        !codecs->contains(QStringLiteral("ALAC")))
        return QStringLiteral("holds %1 audio; Quenby converts AAC and Apple Lossless")
            .arg(codecs->join(QStringLiteral(" and ")));
    return QStringLiteral("cannot be decoded: not MP4-family or AAC audio, or damaged");
}
