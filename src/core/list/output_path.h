#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// Output formats of a run, as the output format list numbers them.
enum class OutputFormat { Wav = 0, Mp3 = 1 };

// What the program knows of an output format, in one place.
struct OutputFormatInfo {
    OutputFormat format;
    QLatin1String name;      // "MP3": the format box, the progress, the window's "/convert MP3"
    QLatin1String extension; // "mp3": the outputs' extension, without the dot
    QLatin1String word;      // "mp3": the value of quenby-cli's --format
};

// Every output format, in the format list's order (its index is the format's number).
const std::array<OutputFormatInfo, 2>& outputFormats();
const OutputFormatInfo& formatInfo(OutputFormat format);
// The format a command-line word names, in any letter case; none for an unknown word.
std::optional<OutputFormat> formatForWord(QStringView word);

// The source path with its extension replaced by the format's (appended when the file name has
// none). An empty outputFolder keeps the destination beside the source; otherwise the
// destination is the normalized folder followed by the new file name.
QString OutputPath(const QString& source, OutputFormat format, const QString& outputFolder = {});

// Whether a run can write into `folder`: it is a folder this process may enter.
bool CanEnterFolder(const QString& folder);
