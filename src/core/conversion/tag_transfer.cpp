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
#include "core/list/input_file.h"
#include "core/tags/id3v2_append.h"
#include "core/util/string_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {

// The file extension for a picture's MIME type; "*" when none fits.
QString pictureExtension(const QString& mime) {
    const QString upper = mime.toUpper();
    if (upper.contains(QLatin1String("JPEG")) || upper.contains(QLatin1String("JPG")))
        return QStringLiteral("jpg");
    if (upper.contains(QLatin1String("GIF")))
        return QStringLiteral("gif");
    if (upper.contains(QLatin1String("PNG")))
        return QStringLiteral("png");
    if (upper.contains(QLatin1String("BMP")) || upper.contains(QLatin1String("OCTET-STREAM")))
        return QStringLiteral("bmp");
    return QStringLiteral("*");
}

QString writeId3v2(const Mp3Conversion& job, OpenedSource& source, const QString& destination) {
    const TInputFile& entry = *job.entry;
    Tmp3Tag2& id3 = job.tags.mp3Tag2;

    id3.setFileName(destination);
    id3.setTrack(entry.TrackText);
    id3.setTitle(entry.Title);
    id3.setArtist(entry.Artist);
    id3.setAlbum(entry.Album);
    id3.setGenre(entry.Genre);
    id3.setYear(entry.Year);
    id3.setComment(entry.Comment);
    TMp4Tag& mp4 = source.mp4Tags(job.tags.Mp4Tag);
    if (mp4.Valid()) {
        id3.setText(mp4.Lyrics());
        id3.setAlbumArtist(mp4.AlbumArtist());
        id3.setDisc(mp4.Disk());
        const int bpm = mp4.BPM();
        if (bpm > 0)
            id3.setBpm(QString::number(bpm));
        id3.setURL(job.makerUrl);
    }
    id3.setEncodeType(job.unicodeTags ? ctUTF16WithBOM : ctAnsi);
    return id3.SaveTag() ? QString() : id3.Error();
}

// Each picture goes to the front of the tag; taken from the last to the first, they end up
// in the source's order.
QString copyPictures(const Mp3Conversion& job, const QString& destination) {
    TMp4Tag& mp4 = job.tags.Mp4Tag;
    // After a failed read the component holds no file, so nothing of an earlier file is copied.
    if (!mp4.Valid())
        return {};
    for (int i = mp4.ImagesCount() - 1; i >= 0; --i) {
        const QString cover = ExtractPicture(job.tags, job.tempFolder, mp4.FileName(), i);
        if (cover.isEmpty() || !QFileInfo::exists(cover))
            continue;
        job.tags.mp3Tag2.setFileName(destination);
        // A picture the tag cannot take is skipped; a tag that cannot be saved fails the file.
        const bool added = job.tags.mp3Tag2.AddImage(0, cover, QString());
        QFile::remove(cover);
        if (added && !job.tags.mp3Tag2.LastSaveOk())
            return job.tags.mp3Tag2.Error();
    }
    return {};
}

QString writeId3v1(const Mp3Conversion& job, const QString& destination) {
    const TInputFile& entry = *job.entry;
    Id3v1Lyrics3Tag& id3v1 = job.tags.MP3Tag1;
    id3v1.setFilename(destination);
    id3v1.setTrack(std::uint8_t(entry.Track & 0xFF));
    id3v1.setTitle(entry.Title);
    id3v1.setArtist(entry.Artist);
    id3v1.setAlbum(entry.Album);
    // The source's own genre number, else the one the ID3v2 component read back from the tag it
    // wrote.
    id3v1.setGenreID(entry.GenreID >= 0 ? entry.GenreID : job.tags.mp3Tag2.GenreID());
    id3v1.setYear(entry.Year);
    id3v1.setComment(entry.Comment);
    return id3v1.SaveTag() ? QString() : id3v1.Error();
}

} // namespace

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
    Loudness loudness;
    const Mp3StreamOptions stream{settings.gapless,
                                  settings.replayGain != ReplayGain::Off ? &loudness : nullptr};
    WriteResult result =
        job.segments > 1
            ? EncodeToMp3InSegments(job.run, source, output, settings.bitrate, settings.sampleRate,
                                    int(settings.mode), job.segments, job.segmentsUsed, stream)
            : EncodeToMp3(job.run, source, output, settings.bitrate, settings.sampleRate,
                          int(settings.mode), 100, kMp3WriteThreshold, stream);
    if (result == WriteResult::Done && (job.entry || job.chapters || stream.loudness)) {
        const QString file = output.path();
        QString error;
        if (file.isEmpty())
            error = writeFailureText(destination, output.errorString());
        // An MP3 without the tags, covers or chapters it should carry is not a converted file.
        if (error.isEmpty() && job.entry)
            error = WriteMp3Tags(job, source, file, destination);
        QString reason;
        if (error.isEmpty() && job.chapters &&
            !AddChapterTags(*job.chapters, file, job.unicodeTags, &reason))
            error = QStringLiteral("the chapters cannot be written into \"%1\": %2")
                        .arg(destination, reason);
        if (error.isEmpty() && stream.loudness)
            error = WriteTrackGain(loudness, file, destination);
        if (!error.isEmpty()) {
            job.run.reportError(error);
            result = WriteResult::Failed;
        }
    }
    return output.finish(job.run, result);
}

QString WriteTrackGain(const Loudness& loudness, const QString& file, const QString& name) {
    const QByteArray frames = TrackGainFrames(loudness);
    QString reason;
    if (frames.isEmpty() || AppendId3v2Frames(file, frames, &reason))
        return {};
    return QStringLiteral("the ReplayGain values cannot be written into \"%1\": %2")
        .arg(name, reason);
}

QString WriteMp3Tags(const Mp3Conversion& job, OpenedSource& source, const QString& file,
                     const QString& name) {
    QString error = writeId3v2(job, source, file);
    if (error.isEmpty())
        error = copyPictures(job, file);
    if (error.isEmpty())
        error = writeId3v1(job, file);
    if (error.isEmpty())
        return {};
    return QStringLiteral("Cannot write the tags into \"%1\": %2").arg(name, error);
}

QString ExtractPicture(TagComponents tags, const QString& tempFolder, const QString& filePath,
                       int index) {
    const QString type = QFileInfo(filePath).suffix().toUpper();
    const bool fromId3 = type == QLatin1String("MP3") || type == QLatin1String("WAV");
    const bool fromMp4 = type == QLatin1String("MP4") || type == QLatin1String("M4A") ||
                         type == QLatin1String("M4B") || type == QLatin1String("M4P");
    if (!fromId3 && !fromMp4)
        return {};
    const QString extension =
        pictureExtension(fromId3 ? tags.mp3Tag2.GetMIME(index) : tags.Mp4Tag.GetMIME(index));
    if (extension == QLatin1String("*"))
        return {};

    // The unique file is made with its final name at once, so no other job can take the name.
    QTemporaryFile file(QDir(tempFolder).filePath(QStringLiteral("covXXXXXX.") + extension));
    file.setAutoRemove(false);
    if (!file.open())
        return {};
    const QString path = file.fileName();
    file.close();
    const int saved = fromId3 ? tags.mp3Tag2.SaveImageToFile(index, path)
                              : tags.Mp4Tag.SaveImageToFile(index, path);
    // An empty file is no picture: the ID3v2 component makes one for an index it does not have.
    if (saved != 0 || QFileInfo(path).size() == 0)
        QFile::remove(path);
    return path;
}
