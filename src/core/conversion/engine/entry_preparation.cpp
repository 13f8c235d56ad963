/*
 * Decides for each entry, before it is converted, where its output goes and whether it is
 * converted at all, and closes the books when the run ends. Both forms of prepare pass through
 * settle, which gets the destination, folders and request from prepareEntry and tells albums_ of
 * the entry when album gain is on. Every entry prepared to convert is then answered by finished or
 * withdraw, and endRun comes last. mutex_ guards assigned_, albums_ and albumSongs_, as finished
 * may be called from a worker.
 */
#include "core/conversion/engine/entry_preparation.h"

#include <QJsonObject>

namespace {

// What shapes an output's bytes besides its input, as the record keeps it: the format, the MP3
// settings, the tags.
QJsonObject recordedSettings(const ConversionSettings& settings) {
    QJsonObject json{{QStringLiteral("format"), QString(formatInfo(settings.format).word)}};
    // The MP3 options are kept for MP3 only, so a new bitrate does not alter what is recorded for
    // a WAV run.
    if (settings.format == OutputFormat::Mp3) {
        json.insert(QStringLiteral("bitrate"), settings.mp3.bitrate);
        json.insert(QStringLiteral("sampleRate"), settings.mp3.sampleRate);
        json.insert(QStringLiteral("mode"), settings.mp3.mode == Mp3Mode::Mono
                                                ? QStringLiteral("mono")
                                                : QStringLiteral("stereo"));
        json.insert(QStringLiteral("unicodeTags"), settings.unicodeTags);
        json.insert(QStringLiteral("allTags"), settings.allTags);
        json.insert(QStringLiteral("gapless"), settings.mp3.gapless);
        json.insert(QStringLiteral("replayGain"), int(settings.mp3.replayGain));
    }
    json.insert(QStringLiteral("chapters"), int(settings.chapters));
    return json;
}

// Format and settings come from the conversion options, over whatever the destination options
// held.
DestinationOptions destinationsOf(const RunOptions& options) {
    DestinationOptions destinations = options.destinations;
    destinations.format = options.conversion.format;
    destinations.settings = recordedSettings(options.conversion);
    return destinations;
}

} // namespace

// destinations_ is built from the member options_, which must therefore stay declared before it.
EntryPreparation::EntryPreparation(RunOptions options)
    : options_(std::move(options)), destinations_(destinationsOf(options_)) {}

void EntryPreparation::setOptions(RunOptions options) {
    if (options == options_)
        return;
    options_ = std::move(options);
    // A change that does not touch destinations, such as segments from 1 to 4, leaves their rule
    // alone.
    if (DestinationOptions rule = destinationsOf(options_); !(rule == destinations_.options()))
        destinations_.setOptions(std::move(rule));
}

bool EntryPreparation::insideOutputFolder(const DestinationSource& source) const {
    return destinations_.insideOutputFolder(source);
}

PreparedEntry EntryPreparation::prepare(const TInputFile& entry) {
    return settle(destinationSourceOf(entry));
}

bool EntryPreparation::albumGain() const {
    return options_.conversion.format == OutputFormat::Mp3 &&
           options_.conversion.mp3.replayGain == ReplayGain::Album;
}

// The file is read here only when a name pattern or album values need its tags.
PreparedEntry EntryPreparation::prepare(DestinationSource file) {
    // An album is known by its tags.
    if (!options_.destinations.namePattern.isEmpty() || albumGain())
        file.tags = destinationSourceOf(ReadInputFile(file.path, mp4_, aac_)).tags;
    return settle(file);
}

PreparedEntry EntryPreparation::settle(const DestinationSource& source) {
    // Comes before the lock, as prepareEntry() takes mutex_ itself and one thread cannot lock a
    // std::mutex twice.
    PreparedEntry prepared = prepareEntry(source);
    if (albumGain()) {
        std::lock_guard lock(mutex_);
        if (prepared.settled())
            albums_.settled(source.path, source.tags);
        else
            albums_.expect(source.path, source.tags);
    }
    return prepared;
}

// Each early return leaves the request unset, which is what settled() goes by; the result then
// holds the whole answer.
PreparedEntry EntryPreparation::prepareEntry(const DestinationSource& source) {
    PreparedEntry prepared;
    FileConversionResult& known = prepared.result;
    const Destination destination = destinations_.assign(source);
    known.output = destination.path;
    known.warnings = destination.warnings;
    if (destination.failed()) {
        known.outcome = FileOutcome::Failed;
        known.reason = destination.failReason;
        return prepared;
    }
    if (!destination.skipped()) {
        if (const std::optional<QString> problem = makeFolders(destination.path)) {
            known.outcome = FileOutcome::Failed;
            known.reason = *problem;
            return prepared;
        }
    }
    if (destination.skipped()) {
        known.outcome = FileOutcome::Skipped;
        known.reason = destination.skipReason;
        return prepared;
    }
    prepared.numberedAfter = destination.numberedAfter;
    FileConversionRequest& request = prepared.request.emplace();
    request.source = source.path;
    request.destination = destination.path;
    request.settings = options_.conversion;
    request.makerUrl = options_.makerUrl;
    request.claimNewName = options_.destinations.existing == ExistingOutput::KeepBoth;
    std::lock_guard lock(mutex_);
    // Kept until the entry ends, so that finished() can find the destination by source alone.
    assigned_.insert(source.path, destination);
    return prepared;
}

// The output comes from the result, not the destination, since the file may have been written
// under another name. A stopped entry is neither released nor recorded.
void EntryPreparation::finished(const QString& source, const FileConversionResult& result) {
    std::lock_guard lock(mutex_);
    const Destination destination = assigned_.take(source);
    // A file that wrote nothing holds no name: the next file that wants it gets it.
    if (result.outcome == FileOutcome::Failed)
        destinations_.release(source);
    else if (result.outcome == FileOutcome::Converted)
        destinations_.written(destination, result.output);
    albums_.finished(source, result);
    // The album values may still change these files, so endRun() records them a second time.
    if (result.outcome == FileOutcome::Converted && result.loudness)
        albumSongs_.push_back({destination, result.output});
}

// Undoes what prepare() left in all three places, so the same source can be prepared again.
void EntryPreparation::withdraw(const QString& source) {
    std::lock_guard lock(mutex_);
    assigned_.remove(source);
    destinations_.release(source);
    albums_.withdraw(source);
}

// Must follow the last finished(): an entry still open counts as missing and costs its album the
// values.
RunEnd EntryPreparation::endRun(bool whole) {
    std::lock_guard lock(mutex_);
    RunEnd end;
    // The album values change the songs: the record takes them as they are then.
    end.warnings = albums_.end(whole);
    for (const auto& [destination, output] : albumSongs_)
        destinations_.written(destination, output);
    albumSongs_.clear();
    // The record of what was written, for the next run: a failure to keep it costs that run
    // only the stability of numbered names.
    end.warnings << destinations_.saveRecords();
    // The pictures belong beside kept outputs as much as beside new ones, once it is known
    // which folders' outputs went where.
    const PictureCopies pictures = destinations_.copyFolderPictures();
    end.notes = pictures.notes;
    end.warnings << pictures.warnings;
    return end;
}
