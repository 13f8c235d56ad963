#pragma once

#include <QString>

// Why a file cannot be converted, as the user is told after a failure: "no such file",
// "is a folder, not an audio file", "empty file", "cannot be read (permission denied)",
// "holds Opus audio; Quenby converts AAC and Apple Lossless", "holds no audio", or that it is
// not MP4-family or AAC audio or is damaged.
QString SourceProblem(const QString& path);

// The checks of SourceProblem that need only the file system; empty when they find nothing.
QString SourceFileProblem(const QString& path);
