#pragma once

// The version service's request and answer. The answer is outside input: any bytes are taken
// without trusting a length, a field count or a number.

#include <QByteArray>
#include <QString>

#include <optional>

namespace update {

struct VersionQuery {
    QString ProgramID;
    QString CurrentVersion;
    QString CurrentBuild;
    int CurrentInternalVersion = 0;
    QString UserHash;
};

// VersionPath, "?", then prog, version, build, internal and hash in that order. Blanks in a value
// become "%20"; every other character is sent as it is.
QString versionRequestUrl(const QString& versionPath, const VersionQuery& query);

// The first line that begins with the program identifier (white space around the line removed,
// case ignored). A line ends at the first CR or LF. Empty when no line matches.
QByteArray findProgramLine(const QByteArray& answer, const QString& programId);

// The fields of a program line. Numbers that parsed before a failure stay set, as they were
// always handed on.
struct VersionAnswer {
    QByteArray LatestVersion;
    QByteArray LatestBuild;
    std::optional<int> LatestInternalVersion;
    std::optional<int> LatestCriticalVersion;
    QByteArray NewsUrl; // field 7; empty when absent
    bool valid = false;
};

VersionAnswer parseAnswerLine(const QByteArray& line);

// Leading and trailing characters at or below the blank removed.
QByteArray trimmedBytes(const QByteArray& text);

} // namespace update
