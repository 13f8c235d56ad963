#include "core/tags/source_tags.h"

#include "core/audio/source_file.h"
#include "core/tags/genres.h"
#include "core/tags/mp4tag.h"
#include "core/tags/raw_aac_analysis.h"
#include "core/util/file_types.h"
#include "core/util/string_utils.h"

namespace {

int trackNumber(const QString& trackText) {
    const qsizetype slash = trackText.indexOf(u'/');
    return parseDecimal(slash < 0 ? trackText : trackText.left(slash)).value_or(0);
}

// The analysis found an ADTS or ADIF stream header, not just any bytes.
bool foundAacStream(RawAacAnalysis& aac) {
    return aac.Valid() && aac.Frequency() > 0;
}

// The text fields both readers give under the same names.
template <class Reader> void copyTextFields(SourceTags& tags, Reader& reader) {
    tags.title = reader.Title();
    tags.artist = reader.Artist();
    tags.album = reader.Album();
    tags.genre = reader.Genre();
    tags.year = reader.Year();
    tags.comment = reader.Comment();
}

// `tags.origin` is set as soon as the reader has read the file, so a later fault keeps it.
void readAac(SourceTags& tags, RawAacAnalysis& aac, TagReading reading) {
    if (!aac.Valid())
        return;
    tags.origin = TagOrigin::RawAac;
    tags.track = aac.Track();
    if (tags.track != 0)
        tags.trackText = QString::number(tags.track);
    copyTextFields(tags, aac);
    if (const int genre = genres::indexOf(tags.genre); genre >= 0)
        tags.genreId = genre;
    if (reading == TagReading::FieldsOnly)
        return;
    // The APE items the analysis keeps beside the fields, under their APE keys.
    const std::pair<const char*, QString> items[] = {
        {"Composer", aac.Composer()},
        {"Copyright", aac.Copyright()},
        {"OrigArtist", aac.OrigArtist()},
        {"URL", aac.URL()},
        {"EncodedBy", aac.EncodedBy()},
        {"Lyrics", aac.Lyrics()},
        {"BPM", aac.BPM()},
        {"ENSEMBLE", aac.AlbumArtist()},
    };
    for (const auto& [key, value] : items) {
        if (!value.isEmpty())
            tags.items.push_back({QString::fromLatin1(key), {value}, {}});
    }
}

void readMp4(SourceTags& tags, TMp4Tag& mp4, TagReading reading) {
    if (!mp4.Valid())
        return;
    tags.origin = TagOrigin::Mp4;
    tags.trackText = mp4.Track();
    tags.track = trackNumber(tags.trackText);
    copyTextFields(tags, mp4);
    tags.albumArtist = mp4.AlbumArtist();
    tags.disc = mp4.Disk();
    if (reading == TagReading::FieldsOnly)
        return;
    tags.lyrics = mp4.Lyrics();
    tags.bpm = mp4.BPM();
    tags.items = mp4.Items();
    tags.pictures = mp4.Pictures();
}

// The readers read the file opened already, when there is one, else they open the path.
void readAacOf(RawAacAnalysis& aac, const QString& path,
               const std::shared_ptr<const audio::SourceFile>& file) {
    if (file)
        aac.read(file);
    else
        aac.setFilename(path);
}
void readMp4Of(TMp4Tag& mp4, const QString& path,
               const std::shared_ptr<const audio::SourceFile>& file) {
    if (file)
        mp4.setFile(file);
    else
        mp4.setFileName(path);
}

void readTags(SourceTags& tags, const QString& path, TMp4Tag& mp4, RawAacAnalysis& aac,
              TagReading reading, const std::shared_ptr<const audio::SourceFile>& file) {
    if (TFile::fileType(path) == TFile::kAac) {
        readAacOf(aac, path, file);
        if (!foundAacStream(aac)) {
            readMp4Of(mp4, path, file);
            if (mp4.Valid())
                return readMp4(tags, mp4, reading);
        }
        return readAac(tags, aac, reading);
    }
    readMp4Of(mp4, path, file);
    if (!mp4.Valid()) {
        readAacOf(aac, path, file);
        if (foundAacStream(aac))
            return readAac(tags, aac, reading);
    }
    readMp4(tags, mp4, reading);
}

} // namespace

const SourceTagItem* SourceTags::item(const QString& key) const {
    for (const SourceTagItem& i : items) {
        if (i.key == key)
            return &i;
    }
    return nullptr;
}

SourceTags ReadSourceTags(const QString& path, TMp4Tag& mp4, RawAacAnalysis& aac,
                          TagReading reading,
                          const std::shared_ptr<const audio::SourceFile>& file) {
    SourceTags tags;
    try {
        readTags(tags, path, mp4, aac, reading, file);
    } catch (...) {
        // A reading fault keeps what was read so far.
    }
    return tags;
}
