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
