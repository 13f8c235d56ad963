/*
 * Encodes a source into a pending MP3 output and, once the encoder reports Done, adds the ID3v2
 * fields, the pictures, the Lyrics3 and ID3v1 tags, the chapters and the track's loudness values,
 * in that order. Each step returns an error text that is empty on success, and the first one set
 * skips the steps after it and turns the result into Failed. The steps share the tag components
 * the job refers to, and the ID3v1 step may take its genre from what the ID3v2 step left there.
 * Whatever the result, the output's finish has the last word.
 */
#include "core/conversion/tag_transfer.h"

#include "core/conversion/chapters.h"
#include "core/conversion/loudness.h"
#include "core/conversion/mp3_encoder.h"
#include "core/conversion/opened_source.h"
#include "core/conversion/output_file.h"
#include "core/conversion/pending_output.h"
#include "core/conversion/run_context.h"
#include "core/conversion/same_file.h"
#include "core/conversion/segmented_mp3.h"
#include "core/tags/id3v2_append.h"
#include "core/tags/id3v2_extra_frames.h"
#include "core/util/string_utils.h"

namespace {

QString writeId3v2(const Mp3Conversion& job, const QString& destination) {
    const SourceTags& tags = *job.sourceTags;
    Tmp3Tag2& id3 = job.tags.mp3Tag2;

    id3.setFileName(destination);
    id3.setTrack(tags.trackText);
    id3.setTitle(tags.title);
    id3.setArtist(tags.artist);
    id3.setAlbum(tags.album);
    id3.setGenre(tags.genre);
    id3.setYear(tags.year);
    id3.setComment(tags.comment);
    if (tags.origin == TagOrigin::Mp4) {
        id3.setText(tags.lyrics);
        id3.setAlbumArtist(tags.albumArtist);
        id3.setDisc(tags.disc);
        if (tags.bpm > 0)
            id3.setBpm(QString::number(tags.bpm));
        id3.setURL(job.makerUrl);
    }
    // The frames of the other items follow the fields' own; the component keeps them through
    // the saves of the pictures.
    id3.setExtraFrames({});
    // The list was just emptied, so with allTags off no frames remain from a file this component
    // wrote earlier.
    if (job.allTags)
        AddExtraId3v2Frames(tags, id3, job.mp3.replayGain != ReplayGain::Off);
    // Set for each file before saving, replacing the ctAnsi a JobTagComponents starts with.
    id3.setEncodeType(job.unicodeTags ? ctUTF16WithBOM : ctAnsi);
    return id3.SaveTag() ? QString() : id3.Error();
}

// Each picture goes to the front of the tag; taken from the last to the first, they end up
// in the source's order.
QString copyPictures(const Mp3Conversion& job, const QString& destination) {
    const std::vector<SourcePicture>& pictures = job.sourceTags->pictures;
    // For pictures A, B, C the calls add C, then B, then A, which leaves A in front.
    for (auto picture = pictures.rbegin(); picture != pictures.rend(); ++picture) {
        const QString suffix = PictureSuffix(picture->mime);
        // Passing over a picture is not an error: the others are still copied, as they are when
        // AddImage returns false.
        if (suffix.isEmpty() || picture->data.isEmpty())
            continue;
        job.tags.mp3Tag2.setFileName(destination);
        // A tag that cannot be saved fails the file.
        if (job.tags.mp3Tag2.AddImage(0, picture->data, suffix, QString()) &&
            !job.tags.mp3Tag2.LastSaveOk())
            return job.tags.mp3Tag2.Error();
    }
    return {};
}

// Has to run after writeId3v2 on the same components, because a negative genreId takes the number
// from mp3Tag2.
QString writeId3v1(const Mp3Conversion& job, const QString& destination) {
    const SourceTags& tags = *job.sourceTags;
    Id3v1Lyrics3Tag& id3v1 = job.tags.MP3Tag1;
    id3v1.setFilename(destination);
    // ID3v1 keeps the track in one byte, so only the low eight bits go in: 300 would become 44.
    // The ID3v2 tag gets the full trackText instead.
    id3v1.setTrack(std::uint8_t(tags.track & 0xFF));
    id3v1.setTitle(tags.title);
    id3v1.setArtist(tags.artist);
    id3v1.setAlbum(tags.album);
    // The source's own genre number, else the one the ID3v2 component read back from the tag it
    // wrote.
    id3v1.setGenreID(tags.genreId >= 0 ? tags.genreId : job.tags.mp3Tag2.GenreID());
    id3v1.setYear(tags.year);
    id3v1.setComment(tags.comment);
    return id3v1.SaveTag() ? QString() : id3v1.Error();
}

} // namespace

QString PictureSuffix(const QString& mime) {
    // Matching ignores case and looks for a part of the text, so "image/jpeg" and a bare "JPG"
    // both give "jpg".
    const QString upper = mime.toUpper();
    if (upper.contains(QLatin1String("JPEG")) || upper.contains(QLatin1String("JPG")))
        return QStringLiteral("jpg");
    if (upper.contains(QLatin1String("GIF")))
        return QStringLiteral("gif");
    if (upper.contains(QLatin1String("PNG")))
        return QStringLiteral("png");
    // The generic octet-stream type names no picture format; it is treated as BMP.
    if (upper.contains(QLatin1String("BMP")) || upper.contains(QLatin1String("OCTET-STREAM")))
        return QStringLiteral("bmp");
    return {};
}

// The encode type, track and ID3v1 genre set here are replaced for each file by the writers above.
// The lyrics language, the Lyrics3 switch and the auto-save setting are not touched by them again,
// so these values hold for the job's files.
JobTagComponents::JobTagComponents() {
    mp3Tag2.setEncodeType(ctAnsi);
    mp3Tag2.setLyricsLanguage(QStringLiteral("eng"));
    mp3Tag2.setGenreID(0);
    mp3Tag2.setEditAutoSave(false);
    MP3Tag1.setTrack(0);
    MP3Tag1.setGenreID(0);
    MP3Tag1.setUseLyrics3(true);
    MP3Tag1.setEditAutoSave(false);
}

WriteResult ConvertToMp3(const Mp3Conversion& job, const QString& source,
                         const QString& destination) {
    // Checked before the source is opened; the overload called below leaves this to its caller.
    if (refusesOwnSource(job.run, source, destination))
        return WriteResult::Failed;
    OpenedSource opened(source);
    return ConvertToMp3(job, opened, destination);
}

WriteResult ConvertToMp3(const Mp3Conversion& job, OpenedSource& source,
                         const QString& destination) {
    // An earlier file at the destination stays as it was until the new one is complete.
    PendingOutput output(destination);
    const Mp3Settings& settings = job.mp3;
    // Filled during encoding through the pointer in `stream`, then read by the gain step. With
    // ReplayGain Off that pointer is null, which also skips the gain step further down.
    Loudness loudness;
    const Mp3StreamOptions stream{settings.gapless,
                                  settings.replayGain != ReplayGain::Off ? &loudness : nullptr};
    // Only the segmented encoder is given segmentsUsed; with one segment the caller's variable
    // stays as it was.
    WriteResult result =
        job.segments > 1
            ? EncodeToMp3InSegments(job.run, source, output, settings.bitrate, settings.sampleRate,
                                    int(settings.mode), job.segments, job.segmentsUsed, stream)
            : EncodeToMp3(job.run, source, output, settings.bitrate, settings.sampleRate,
                          int(settings.mode), 100, kMp3WriteThreshold, stream);
    if (result == WriteResult::Done && (job.sourceTags || job.chapters || stream.loudness)) {
        // The tag writers work on a path, here that of the pending file, while messages name the
        // destination the user knows. An empty path is reported as a write failure with the
        // output's own reason.
        const QString file = output.path();
        QString error;
        if (file.isEmpty())
            error = writeFailureText(destination, output.errorString());
        // An MP3 without the tags, covers or chapters it should carry is not a converted file.
        if (error.isEmpty() && job.sourceTags)
            error = WriteMp3Tags(job, file, destination);
        QString reason;
        if (error.isEmpty() && job.chapters &&
            !AddChapterTags(*job.chapters, file, job.unicodeTags, &reason))
            error = QStringLiteral("the chapters cannot be written into \"%1\": %2")
                        .arg(destination, reason);
        // Runs for Track and Album alike, since either setting makes the encoder measure.
        if (error.isEmpty() && stream.loudness)
            error = WriteTrackGain(loudness, file, destination);
        if (!error.isEmpty()) {
            job.run.reportError(error);
            // finish sees this result, so fully encoded audio whose tags failed does not replace
            // an earlier file.
            result = WriteResult::Failed;
        }
    }
    // Handed out only if the steps above left the result at Done. It is a copy, because `loudness`
    // ends with this call while the album's values are worked out from it later.
    if (result == WriteResult::Done && job.measured && settings.replayGain == ReplayGain::Album)
        *job.measured = std::make_shared<const Loudness>(loudness);
    return output.finish(job.run, result);
}

QString WriteTrackGain(const Loudness& loudness, const QString& file, const QString& name) {
    const QByteArray frames = TrackGainFrames(loudness);
    QString reason;
    // No frames means there is nothing to add: the file is left alone and the call counts as a
    // success.
    if (frames.isEmpty() || AppendId3v2Frames(file, frames, &reason))
        return {};
    return QStringLiteral("the ReplayGain values cannot be written into \"%1\": %2")
        .arg(name, reason);
}

// ConvertToMp3 writes just the track's values; these need the loudness of the whole album and come
// from a separate call.
QString WriteAlbumGain(const Loudness& album, const QString& file, const QString& name) {
    const QByteArray frames = AlbumGainFrames(album);
    QString reason;
    if (frames.isEmpty() || AppendId3v2Frames(file, frames, &reason))
        return {};
    return QStringLiteral("the album ReplayGain values cannot be written into \"%1\": %2")
        .arg(name, reason);
}

// job.sourceTags must be set, as all three helpers dereference it; ConvertToMp3 tests it before
// calling. The pictures go into the tag that writeId3v2 has just saved, so that step comes first.
QString WriteMp3Tags(const Mp3Conversion& job, const QString& file, const QString& name) {
    QString error = writeId3v2(job, file);
    if (error.isEmpty())
        error = copyPictures(job, file);
    if (error.isEmpty())
        error = writeId3v1(job, file);
    if (error.isEmpty())
        return {};
    return QStringLiteral("Cannot write the tags into \"%1\": %2").arg(name, error);
}
