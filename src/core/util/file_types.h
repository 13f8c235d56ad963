#pragma once

#include <QString>

#include <cstdint>

// The file-type table: a code per known extension (compared without its dot, in lower case).
namespace TFile {

constexpr std::uint8_t kUnknown = 0;
constexpr std::uint8_t kMp3 = 1;
constexpr std::uint8_t kAac = 2;
constexpr std::uint8_t kM4a = 3;

// Code of the path's extension; 0 for an unknown extension or none.
std::uint8_t fileType(const QString& path);

} // namespace TFile

// The input files the converter lists: .m4a, .m4b, .mp4, .aac and .3gp, in any case.
bool IsInputFileExtension(const QString& path);
// The same extensions as a file dialog's name filter: "*.m4a *.m4b *.mp4 *.aac *.3gp".
QString InputFileNameFilter();
