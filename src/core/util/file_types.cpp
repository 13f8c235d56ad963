/*
 * Classifies files by the ending of their names, without opening them. Two independent lookups do
 * this: a table that maps an extension to a numeric code, and a short list of the endings accepted
 * as input, which serves both the test and the dialog filter. The two need not agree: .3gp is
 * accepted as input yet has no code, so fileType gives 0 for it.
 */
#include "core/util/file_types.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>

#include <array>
#include <string_view>

namespace TFile {
namespace {

struct Entry {
    std::string_view extension;
    std::uint8_t code;
};

// Extensions must be in lower case and without a dot, the form fileType looks up. Two may share a
// code, as jpg and jpeg do, but 0 is taken for unknown.
constexpr Entry kTable[] = {
    {"mp3", 1},   {"aac", 2},  {"m4a", 3},   {"m4p", 4},   {"jpg", 5},   {"jpeg", 5},  {"bmp", 6},
    {"vcf", 7},   {"ics", 8},  {"mp4", 9},   {"m4v", 10},  {"lng", 12},  {"png", 13},  {"aai", 14},
    {"mov", 15},  {"dll", 16}, {"wma", 17},  {"wav", 18},  {"ogg", 19},  {"flac", 20}, {"mpc", 21},
    {"ape", 22},  {"fb2", 23}, {"rar", 24},  {"zip", 25},  {"pas", 26},  {"doc", 27},  {"rtf", 28},
    {"docx", 29}, {"pdf", 30}, {"cda", 31},  {"cue", 32},  {"m4b", 34},  {"avi", 35},  {"wmv", 36},
    {"mkv", 37},  {"mpg", 38}, {"mpeg", 39}, {"ts", 40},   {"iso", 41},  {"ifo", 42},  {"m2ts", 43},
    {"url", 44},  {"gif", 45}, {"tiff", 46}, {"epub", 47}, {"mobi", 48}, {"prc", 49},  {"dmo", 50},
    {"azw", 51},  {"xls", 52}, {"xlsx", 52}, {"raw", 53},
};

} // namespace

std::uint8_t fileType(const QString& path) {
    // Only the name's last dot counts; a dot in a folder name is no extension.
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension.isEmpty())
        return kUnknown;
    const QByteArray ascii = extension.toUtf8();
    // The view borrows the bytes of ascii, which has to outlive it.
    const std::string_view key(ascii.constData(), static_cast<std::size_t>(ascii.size()));
    for (const Entry& entry : kTable) {
        if (entry.extension == key)
            return entry.code;
    }
    return kUnknown;
}

} // namespace TFile

namespace {

const QStringList& inputExtensions() {
    static const QStringList kExtensions = {QStringLiteral(".m4a"), QStringLiteral(".m4b"),
                                            QStringLiteral(".mp4"), QStringLiteral(".aac"),
                                            QStringLiteral(".3gp")};
    return kExtensions;
}

} // namespace

bool IsInputFileExtension(const QString& path) {
    const QStringList& extensions = inputExtensions();
    return std::any_of(extensions.begin(), extensions.end(), [&](const QString& extension) {
        // The dot is part of the ending, so "SONG.M4A" matches and "songm4a" does not.
        return path.endsWith(extension, Qt::CaseInsensitive);
    });
}

QString InputFileNameFilter() {
    QStringList patterns;
    for (const QString& extension : inputExtensions())
        patterns << u'*' + extension;
    return patterns.join(u' ');
}
