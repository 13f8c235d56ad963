#pragma once

// The album ReplayGain values of a run (ReplayGain Album).
//
// - An album is the entries of the run with the same album and album artist (the artist when
//   there is none) from one folder. An entry without an album belongs to none and gets its track
//   values only.
// - Its gain is that of all its songs heard one after another (their loudness states together),
//   its peak the highest of theirs. At the end of the run every song of an album whose songs all
//   converted gets them in its ID3v2 tag, the same in each.
// - An album of which a song failed, was stopped, was skipped or never started gets none; its
//   converted songs are named in a warning each, with the song that was missing. So does every
//   album of a run that ended before all its entries started (stopped, or its folder lost, where
//   entries are prepared as they start).
// - A book split by chapters is an album of its own (its pieces get their values as it is
//   converted) and leaves the album it is listed with.
//
// One thread at a time.

#include "core/conversion/engine/file_converter.h"
#include "core/list/name_pattern.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class AlbumLoudness {
public:
    // An entry of the run that is to be converted.
    void expect(const QString& source, const NameTags& tags);
    // An entry settled before it starts (skipped or failed): its album gets no values.
    void settled(const QString& source, const NameTags& tags);
    // An entry expected but not started after all: it is no song of its album until expected
    // again.
    void withdraw(const QString& source);
    // The entry of `source` ended so.
    void finished(const QString& source, const FileConversionResult& result);
    // Writes the values of every album whose songs all converted; returns the warnings: an album
    // left without values, a tag that could not be saved. Not `whole`: the run ended before all
    // its entries were known, and no album gets values.
    QStringList end(bool whole = true);

private:
    struct Song {
        QString source;
        QString output;                           // once converted
        std::shared_ptr<const Loudness> loudness; // once converted
        bool ended = false;
    };
    struct Album {
        std::vector<Song> songs;
        QString missing; // the first song that did not convert
    };

    // None for an entry of no album.
    static QString keyOf(const QString& source, const NameTags& tags);
    Song* songOf(const QString& source);

    QHash<QString, Album> albums_;
    QStringList order_;            // the albums' keys as they were first seen
    QHash<QString, QString> keys_; // album key by source
};
