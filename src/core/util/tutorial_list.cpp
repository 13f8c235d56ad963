/*
 * Chooses the list file for a language, parses its text into title and address pairs, and picks
 * one at random. ReadTutorialList joins the file reader, the decoder and the parser, so a missing
 * file and an empty one both give an empty list, which callers must rule out before PickTutorial.
 */
#include "core/util/tutorial_list.h"

#include "core/util/string_utils.h"
#include "core/util/text_file.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>

QString TutorialFilePath(const QString& programFolder, const QString& language) {
    const QString fallback = programFolder + QStringLiteral("articles.txt");
    QString localised;
    if (language == QLatin1String("German"))
        localised = programFolder + QStringLiteral("articles-de.txt");
    else if (language == QLatin1String("Russian"))
        localised = programFolder + QStringLiteral("articles-ru.txt");
    return !localised.isEmpty() && QFileInfo::exists(localised) ? localised : fallback;
}

QList<TTutorial> ParseTutorialList(const QString& text) {
    QStringList lines = text.split(u'\n');
    // A final line break ends the last line; it does not start another.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QList<TTutorial> list;
    // A title without an address line is dropped: with five lines, i takes 0 and 2, and 4 fails
    // the test. Skipped pairs do not count towards the limit.
    for (qsizetype i = 0; i + 1 < lines.size() && list.size() < kMaxTutorials; i += 2) {
        QString title = lines[i];
        QString url = lines[i + 1];
        // Removed before the empty test, so a blank line in a CRLF file counts as empty.
        if (title.endsWith(u'\r'))
            title.chop(1);
        if (url.endsWith(u'\r'))
            url.chop(1);
        if (!title.isEmpty() && !url.isEmpty())
            list.append({title, url});
    }
    return list;
}

QList<TTutorial> ReadTutorialList(const QString& path) {
    const std::optional<QByteArray> bytes = ReadRegularFile(path);
    return bytes ? ParseTutorialList(DecodeTextFile(*bytes)) : QList<TTutorial>();
}

const TTutorial& PickTutorial(const QList<TTutorial>& list, QRandomGenerator& random) {
    // bounded() excludes its argument, so the index stays inside the list. The result refers into
    // the list and is valid only while that list lives unchanged.
    return list[static_cast<qsizetype>(random.bounded(static_cast<quint32>(list.size())))];
}

QString FirstTutorialURL(const QString& url) {
    return ReplaceAll(url, QStringLiteral("?ref=m4a-tutorial"),
                      QStringLiteral("?ref=mp4-tutorial"));
}
