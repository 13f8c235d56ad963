/*
 * Builds the address a version check asks and reads the program's values out of the answer. The
 * raw answer goes to findProgramLine, which yields one trimmed line, and parseAnswerLine then
 * takes that line apart from the left, each nextField call shortening what remains. No state is
 * kept between calls.
 */
#include "update/version_protocol.h"

#include "core/util/string_utils.h"

namespace update {

namespace {

QString encodeValue(QString value) {
    return value.replace(u' ', QStringLiteral("%20"));
}

// The cast matters where char is signed: bytes from 0x80 up would be negative there and be trimmed
// as if they were blanks.
bool isBlankOrControl(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

// Takes the next tab-separated field off the front of rest (white space around it removed).
QByteArray nextField(QByteArray& rest) {
    // A tab counts as white space here too, so an empty field vanishes and the later ones move up:
    // "a", two tabs, "b" gives "a", then "b".
    rest = trimmedBytes(rest);
    const qsizetype tab = rest.indexOf('\t');
    if (tab < 0) {
        QByteArray field = rest;
        rest.clear();
        return field;
    }
    QByteArray field = trimmedBytes(rest.left(tab));
    rest = rest.mid(tab + 1);
    return field;
}

std::optional<int> wholeNumber(const QByteArray& field) {
    return parseDecimal(QString::fromLatin1(field));
}

} // namespace

QByteArray trimmedBytes(const QByteArray& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlankOrControl(text[begin]))
        ++begin;
    while (end > begin && isBlankOrControl(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

QString versionRequestUrl(const QString& versionPath, const VersionQuery& query) {
    return versionPath + u'?' + QStringLiteral("prog=") + encodeValue(query.ProgramID) +
           QStringLiteral("&version=") + encodeValue(query.CurrentVersion) +
           QStringLiteral("&build=") + encodeValue(query.CurrentBuild) +
           QStringLiteral("&internal=") + QString::number(query.CurrentInternalVersion) +
           QStringLiteral("&hash=") + encodeValue(query.UserHash);
}

QByteArray findProgramLine(const QByteArray& answer, const QString& programId) {
    const QByteArray wanted = programId.trimmed().toLatin1().toLower();
    qsizetype start = 0;
    // A last line without a line end stops at size(), which puts start at size() + 1 and ends the
    // loop. CR LF yields an extra empty line, which cannot match a non-empty identifier.
    while (start <= answer.size()) {
        qsizetype end = start;
        while (end < answer.size() && answer[end] != '\n' && answer[end] != '\r')
            ++end;
        const QByteArray line = trimmedBytes(answer.mid(start, end - start));
        if (line.toLower().startsWith(wanted))
            return line;
        start = end + 1;
    }
    return {};
}

VersionAnswer parseAnswerLine(const QByteArray& line) {
    VersionAnswer answer;
    QByteArray rest = line;
    nextField(rest); // the program identifier the line was chosen by
    nextField(rest); // not used
    answer.LatestVersion = nextField(rest);
    // Each early return leaves valid false. Fields 2.0, 15, 7, zz after the first two keep 7 as
    // the internal version, yet the answer stays invalid.
    if (answer.LatestVersion.isEmpty())
        return answer;
    answer.LatestBuild = nextField(rest);
    if (answer.LatestBuild.isEmpty())
        return answer;
    answer.LatestInternalVersion = wholeNumber(nextField(rest));
    if (!answer.LatestInternalVersion)
        return answer;
    answer.LatestCriticalVersion = wholeNumber(nextField(rest));
    if (!answer.LatestCriticalVersion)
        return answer;
    answer.NewsUrl = nextField(rest);
    answer.valid = true;
    return answer;
}

} // namespace update
