#pragma once

#include <QString>

// Output formats of a run, as the output format list numbers them.
enum class OutputFormat { Wav = 0, Mp3 = 1 };

// The source path with its extension replaced by ".wav" or ".mp3" (appended when the file name
// has none). An empty outputFolder keeps the destination beside the source; otherwise the
// destination is the normalized folder followed by the new file name.
QString OutputPath(const QString& source, OutputFormat format, const QString& outputFolder = {});

// Whether a run can write into `folder`: it is a folder this process may enter.
bool CanEnterFolder(const QString& folder);
