/*
 * Gathers converted songs by album and, when the run ends, writes each album's joint loudness into
 * the tags of its songs. Entries come in through expect or settled, finished fills in what their
 * conversion gave, and end goes through the albums once and empties the object. albums_ holds the
 * songs under a key, and keys_ leads from a source back to that key. One entry that did not
 * convert marks its album as missing a song, which rules out values for the rest.
 */
#include "core/conversion/engine/album_loudness.h"

#include "core/conversion/loudness.h"
#include "core/conversion/tag_transfer.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

// The zero characters keep the parts apart: without them album "AB" by "C" and album "A" by "BC"
// in one folder would share a key.
QString AlbumLoudness::keyOf(const QString& source, const NameTags& tags) {
    if (tags.album.isEmpty())
        return {};
    const QString artist = tags.albumArtist.isEmpty() ? tags.artist : tags.albumArtist;
    return QFileInfo(source).absolutePath() + QChar(0) + tags.album + QChar(0) + artist;
}

void AlbumLoudness::expect(const QString& source, const NameTags& tags) {
    const QString key = keyOf(source, tags);
    if (key.isEmpty())
        return;
    if (!albums_.contains(key))
        order_ << key;
    albums_[key].songs.push_back(Song{source, {}, {}, false});
    keys_.insert(source, key);
}

// Makes the album even when no song of it is expected yet, so songs that come later find it
// already marked.
void AlbumLoudness::settled(const QString& source, const NameTags& tags) {
    const QString key = keyOf(source, tags);
    if (key.isEmpty())
        return;
    if (!albums_.contains(key))
        order_ << key;
    Album& album = albums_[key];
    if (album.missing.isEmpty())
        album.missing = source;
}

// An ended song is passed over, so a source listed twice leads to an entry still open. The pointer
// goes into the album's vector and holds only until that vector changes.
AlbumLoudness::Song* AlbumLoudness::songOf(const QString& source) {
    const auto key = keys_.constFind(source);
    if (key == keys_.cend())
        return nullptr;
    std::vector<Song>& songs = albums_[*key].songs;
    const auto song = std::find_if(songs.begin(), songs.end(), [&](const Song& each) {
        return each.source == source && !each.ended;
    });
    return song == songs.end() ? nullptr : &*song;
}

void AlbumLoudness::withdraw(const QString& source) {
    Song* song = songOf(source);
    if (!song)
        return;
    std::vector<Song>& songs = albums_[keys_.take(source)].songs;
    songs.erase(songs.begin() + (song - songs.data()));
}

void AlbumLoudness::finished(const QString& source, const FileConversionResult& result) {
    Song* song = songOf(source);
    if (!song)
        return;
    song->ended = true;
    Album& album = albums_[keys_.value(source)];
    if (result.outcome != FileOutcome::Converted) {
        if (album.missing.isEmpty())
            album.missing = source;
        return;
    }
    // end() reads the loudness of every song in an album with nothing missing, so an entry without
    // one must leave the list.
    if (!result.loudness) {
        // A split book: it measured itself as an album.
        album.songs.erase(album.songs.begin() + (song - album.songs.data()));
        return;
    }
    song->output = result.output;
    song->loudness = result.loudness;
}

QStringList AlbumLoudness::end(bool whole) {
    QStringList warnings;
    // Walked by order_, as a QHash has no fixed order and the warnings should follow first
    // appearance.
    for (const QString& key : std::as_const(order_)) {
        Album& album = albums_[key];
        for (const Song& song : album.songs) {
            if (!song.ended && album.missing.isEmpty())
                album.missing = song.source;
        }
        if (!album.missing.isEmpty() || !whole) {
            const QString why =
                album.missing.isEmpty()
                    ? QStringLiteral("the run ended before every song of its album had started")
                    : QStringLiteral("\"%1\" of its album was not converted")
                          .arg(QDir::toNativeSeparators(album.missing));
            for (const Song& song : album.songs) {
                if (song.loudness)
                    warnings << QStringLiteral("\"%1\": no album ReplayGain: %2")
                                    .arg(QDir::toNativeSeparators(song.output), why);
            }
            continue;
        }
        // All songs are added up before the first tag is written, as each gets the same values.
        Loudness whole;
        for (const Song& song : album.songs)
            whole.add(*song.loudness);
        for (const Song& song : album.songs) {
            const QString name = QDir::toNativeSeparators(song.output);
            if (const QString error = WriteAlbumGain(whole, song.output, name); !error.isEmpty())
                warnings << error;
        }
    }
    albums_.clear();
    order_.clear();
    keys_.clear();
    return warnings;
}
