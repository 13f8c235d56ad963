#pragma once

// Output names from the tags: a pattern such as "{albumartist}/{album}/{track:02} {title}" made
// into a relative path that is safe to create below a folder.

#include "core/list/output_path.h"

#include <QString>

#include <optional>

// The tags a name pattern may use; empty text and 0 mean "not set".
struct NameTags {
    QString artist, albumArtist, album, title, genre, year;
    int track = 0, disc = 0;
};

// Placeholders: {artist} {albumartist} {album} {title} {genre} {year} {name} {track}
// {disc}, and {track:0N} / {disc:0N} for a number with N digits at least (N from 1 to 9).
// {name} is the input's file name without its extension; {year} is the four digits of the year
// in the date as it stands ("2001-05-01T00:00:00Z" and "05/01/2001" give "2001"), as ID3v1 and
// TYER take it. {a|b|...} is the first of those fields that is set ({albumartist|artist}). An
// empty {albumartist} falls back to {artist}, so compilations and single-artist albums sort
// alike; any other field that is not set becomes "Unknown Artist", "Unknown Album", "Unknown
// Title", "Unknown Genre" or "Unknown Year", and a missing track or disc number 0 ("00" for
// {track:02}) — except inside brackets: a part in brackets ("[{disc}-]{track:02} {title}")
// drops out whole when a field in it is not set, and stands without its brackets when every
// one is. "[[" and "]]" are a bracket itself. A folder name that drops out whole makes no
// folder; a file name that does is the input's name. Names stay in English whatever the
// window's language, so a library is named the same from every front end.
//
// Tag values are cleaned: '/' becomes '-' (a name one can type in a shell and a search box,
// where a lookalike slash would pass for a folder in every listing), control characters and
// NUL become spaces, surrounding blanks go. Every other character is legal in a Linux name and
// stays. A name element that would start with '.' (hidden) gets '_' for that dot.

// Why a pattern cannot be used, or nothing when it can: it is empty, absolute, has an empty
// element, an element "." or ".." or starting with '.', a control character, an unknown
// placeholder, an unpaired brace, or a bracket unpaired within its folder or file name. Run it
// before a run starts; a run refuses such a pattern too.
std::optional<QString> patternProblem(const QString& pattern);

// The relative path a valid pattern gives for these tags and source, extension included
// ("Artist/Album/01 Title.mp3"); also the options dialog's example. Empty for an invalid one.
QString patternPath(const QString& pattern, const NameTags& tags, const QString& source,
                    OutputFormat format);

// The file-system limit on one name element, in bytes.
constexpr int kMaxNameBytes = 255;

// `stem` + `tail` cut to kMaxNameBytes UTF-8 bytes: the stem loses whole characters (letters
// with their combining marks) from its end, the tail (" (2).mp3", ".mp3") stays whole.
QString fitName(const QString& stem, const QString& tail = {});
