#pragma once

#include "core/conversion/chapters.h"
#include "core/conversion/write_result.h"

#include <QString>

#include <cstdint>
#include <vector>

class OpenedSource;
class RunContext;
struct Mp3Conversion;

// The folder a split book's pieces go to: its destination without the extension
// ("book.mp3" gives "book").
QString ChapterFolder(const QString& destination);

// The file name of piece `number` (from 1) of `total`: "01 - Title.mp3". The number is at least
// two digits wide, and makes names unique even when titles repeat. The title loses only what a
// file name cannot hold ('/' and NUL) and is shortened to fit the system's 255 bytes.
QString ChapterFileName(int number, int total, const QString& title, const QString& extension);

// Decodes `source` once and writes one file per chapter into `folder` (made when missing),
// cut at each chapter's start sample: audio before the first chapter belongs to the first,
// the last runs to the end, so the pieces joined are the whole book. The pieces wait in a hidden
// folder until the book is complete and only then replace those of an earlier run (see
// PendingFolder in pending_output.h).
//
// SplitIntoWav writes each piece's samples unchanged, as the WAV writer does. SplitIntoMp3
// encodes each piece with its own encoder and gives it the book's tags (job.sourceTags) with the
// chapter's title and track "n/total". Both return Done when every piece was written; Stopped
// when the run was stopped (where the folder did not exist, the finished pieces become it, with the
// piece in progress shorter and, as an MP3, without tags, and later pieces not made; an earlier
// folder stays as it was); Failed on failure, reported to the run: an earlier folder stays as it
// was, and no piece of this run is left.
WriteResult SplitIntoWav(RunContext& run, const QString& source, const QString& folder,
                         const std::vector<Chapter>& chapters);
WriteResult SplitIntoMp3(const Mp3Conversion& job, const QString& source, const QString& folder,
                         const std::vector<Chapter>& chapters);

// The same from a source opened for the conversion: its stream is decoded from its start, its
// MP4 tags read once for all the pieces.
WriteResult SplitIntoWav(RunContext& run, OpenedSource& source, const QString& folder,
                         const std::vector<Chapter>& chapters);
WriteResult SplitIntoMp3(const Mp3Conversion& job, OpenedSource& source, const QString& folder,
                         const std::vector<Chapter>& chapters);
