#pragma once

#include <QString>

#include <cstdint>

// The 148 genre names indexed by the ID3v1 genre byte.
namespace genres {

constexpr int kCount = 148;
// Stands for a missing or unrecognised genre in every tag component.
constexpr std::uint8_t kOther = 12;
// Marks an empty genre in the ID3 components.
constexpr std::uint8_t kEmpty = 255;

// Name of a genre number; empty outside 0..147.
QString name(int id);

// Index of the first name equal to text (letter case ignored), or -1.
int indexOf(const QString& text);

} // namespace genres
