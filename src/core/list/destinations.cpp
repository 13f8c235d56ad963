#include "core/list/destinations.h"

#include "core/list/library_record.h"
#include "core/list/output_check.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <utility>

#include <cerrno>
#include <sys/stat.h>

namespace {

QString cleanAbsolute(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Both paths clean and absolute.
bool isBelowOrSame(const QString& path, const QString& folder) {
    if (folder == u"/")
        return path.startsWith(u'/');
    return path == folder || path.startsWith(folder + u'/');
}

// A link's target where it exists, so a folder reached two ways is one folder.
QString resolved(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? cleanAbsolute(path) : canonical;
}

// A drive that ignores letter case (exFAT, FAT, NTFS, SMB) takes two names for one when they
// differ only so; a converted library is copied onto such a drive later, so a run never gives
// out two such names.
QString nameKey(const QString& path) {
    return path.toCaseFolded();
}

// Anything at the path counts, a broken link too: writing there would replace it.
bool exists(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QString extensionOf(OutputFormat format) {
    return format == OutputFormat::Wav ? QStringLiteral(".wav") : QStringLiteral(".mp3");
}

// "…/NAME (n).mp3" for "…/NAME.mp3", still within the name limit.
QString numbered(const QString& path, int number, const QString& extension) {
    const qsizetype nameStart = path.lastIndexOf(u'/') + 1;
    QString stem = path.mid(nameStart);
    QString tail = QStringLiteral(" (%1)").arg(number);
    if (stem.endsWith(extension)) {
        stem.chop(extension.size());
        tail += extension;
    }
    return path.left(nameStart) + fitName(stem, tail);
}

} // namespace

DestinationSource destinationSourceOf(const TInputFile& entry) {
    NameTags tags;
    tags.artist = entry.Artist;
    tags.albumArtist = entry.AlbumArtist;
    tags.album = entry.Album;
    tags.title = entry.Title;
    tags.genre = entry.Genre;
    tags.year = entry.Year;
    tags.track = entry.Track;
    tags.disc = entry.Disc;
    return {entry.FileName, entry.Root, tags};
}

bool liesInside(const QString& path, const QString& folder) {
    return isBelowOrSame(resolved(path), resolved(folder));
}

std::optional<QString> makeFolders(const QString& destination) {
    const QString folder = QFileInfo(cleanAbsolute(destination)).path();
    const QByteArray encoded = QFile::encodeName(folder);
    for (qsizetype end = 1; end <= encoded.size(); ++end) {
        if (end < encoded.size() && encoded[end] != '/')
            continue;
        const QByteArray step = encoded.left(end);
        struct stat info {};
        if (::stat(step.constData(), &info) == 0) {
            if (S_ISDIR(info.st_mode))
                continue;
            return QStringLiteral("cannot make the folder \"%1\": \"%2\" is not a folder")
                .arg(folder, QFile::decodeName(step));
        }
        // Another job of the run may make the same folder in the meantime.
        if (::mkdir(step.constData(), 0777) != 0 && errno != EEXIST)
            return QStringLiteral("cannot make the folder \"%1\": %2")
                .arg(folder, qt_error_string(errno));
    }
    return std::nullopt;
}

RunDestinations::RunDestinations(DestinationOptions options)
    : options_(std::move(options)),
      outputFolder_(options_.outputFolder.isEmpty() ? QString()
                                                    : cleanAbsolute(options_.outputFolder)) {
    openRecord();
}

RunDestinations::~RunDestinations() = default;

void RunDestinations::setOptions(DestinationOptions options) {
    const QString folder =
        options.outputFolder.isEmpty() ? QString() : cleanAbsolute(options.outputFolder);
    if (folder != outputFolder_) {
        topFolders_.clear();
        usedTopFolders_.clear();
    }
    if (options.portableNames != options_.portableNames)
        portableBelow_.clear();
    options_ = std::move(options);
    outputFolder_ = folder;
    openRecord();
}

void RunDestinations::openRecord() {
    // Outputs beside their inputs are named after them; they keep no record.
    record_ = nullptr;
    // Off only to measure what keeping it costs (bench/library.sh).
    static const bool off = qgetenv("QUENBY_LIBRARY_RECORD") == "off";
    if (outputFolder_.isEmpty() || off)
        return;
    std::unique_ptr<LibraryRecord>& record = records_[outputFolder_];
    if (!record)
        record = std::make_unique<LibraryRecord>(outputFolder_);
    record_ = record.get();
}

bool RunDestinations::insideOutputFolder(const DestinationSource& source) const {
    if (outputFolder_.isEmpty() || source.root.isEmpty())
        return false;
    // A run has a few roots and one output folder, and asks for each of thousands of files:
    // their links are resolved once. The file itself only where the output lies in its root.
    const auto once = [this](const QString& folder) {
        auto known = resolvedFolders_.constFind(folder);
        if (known == resolvedFolders_.constEnd())
            known = resolvedFolders_.insert(folder, resolved(folder));
        return *known;
    };
    const QString root = once(source.root);
    const QString output = once(outputFolder_);
    return output != root && isBelowOrSame(output, root) &&
           isBelowOrSame(resolved(source.path), output);
}

QString RunDestinations::topFolder(const QString& root) {
    const auto known = topFolders_.constFind(root);
    if (known != topFolders_.constEnd())
        return *known;
    // The root "/" has no name of its own; its tree goes straight below the output folder.
    const QString own = QFileInfo(root).fileName();
    QString top = own.isEmpty() ? QString() : fitName(own);
    for (int number = 2; !top.isEmpty() && usedTopFolders_.contains(top); ++number)
        top = fitName(own, QStringLiteral(" (%1)").arg(number));
    usedTopFolders_.insert(top);
    topFolders_.insert(root, top);
    return top;
}

QString RunDestinations::pathFor(const DestinationSource& source, const QString& cleanSource,
                                 QString& failReason) {
    const QString& pattern = options_.namePattern;
    const QString sourceFolder = QFileInfo(cleanSource).path();
    const QString base = outputFolder_.isEmpty() ? sourceFolder : outputFolder_;
    QStringList names;
    // A pattern with folders says where files go; the tree would only nest its folders deeper.
    const bool patternPlaces = pattern.contains(u'/');
    if (!outputFolder_.isEmpty() && options_.keepFolderTree && !source.root.isEmpty() &&
        !patternPlaces) {
        const QString root = cleanAbsolute(source.root);
        if (isBelowOrSame(sourceFolder, root)) {
            const QString top = topFolder(root);
            if (!top.isEmpty())
                names << top;
            const QString below = QDir(root).relativeFilePath(sourceFolder);
            if (!below.isEmpty() && below != u".") {
                for (const QString& name : below.split(u'/'))
                    names << fitName(name);
            }
        }
    }
    if (pattern.isEmpty()) {
        const QString extension = extensionOf(options_.format);
        const QString name = QFileInfo(OutputPath(cleanSource, options_.format)).fileName();
        names << fitName(name.chopped(extension.size()), extension);
    } else {
        if (const std::optional<QString> problem = patternProblem(pattern)) {
            failReason = *problem;
            return {};
        }
        names << patternPath(pattern, source.tags, cleanSource, options_.format);
    }
    // Asked once per folder of a run: a run writes into one folder or beside its inputs.
    auto portable = portableBelow_.constFind(base);
    if (portable == portableBelow_.constEnd())
        portable = portableBelow_.insert(base, wantsPortableNames(options_.portableNames, base));
    if (*portable) {
        // A pattern's part holds its own folders: each name on its own.
        names = names.join(u'/').split(u'/');
        for (QString& name : names)
            name = portableName(name);
    }
    const QString path = QDir::cleanPath(base + u'/' + names.join(u'/'));
    // Cleaned names cannot climb out; this is the last word on it all the same.
    if (path == base || !isBelowOrSame(path, base)) {
        failReason =
            QStringLiteral("the output \"%1\" would lie outside the folder \"%2\"").arg(path, base);
        return {};
    }
    return path;
}

QString RunDestinations::spelledAsBefore(const QString& path) {
    // Folder by folder below the output folder: the first spelling of a folder given out in
    // this run is the one every later file goes into. Beside the inputs, their folders are the
    // user's and stay as they are.
    const QString base = outputFolder_ == u"/" ? outputFolder_ : outputFolder_ + u'/';
    if (outputFolder_.isEmpty() || !path.startsWith(base))
        return path;
    QString spelled = path;
    for (qsizetype slash = spelled.indexOf(u'/', base.size()); slash > 0;
         slash = spelled.indexOf(u'/', slash + 1)) {
        const QString folder = spelled.left(slash);
        const QString key = nameKey(folder);
        const auto known = folderSpellings_.constFind(key);
        if (known == folderSpellings_.constEnd())
            folderSpellings_.insert(key, folder);
        else if (*known != folder)
            spelled = *known + spelled.mid(slash);
    }
    return spelled;
}

Destination RunDestinations::assign(const DestinationSource& source) {
    Destination destination;
    if (insideOutputFolder(source)) {
        destination.skipReason =
            QStringLiteral("the file lies in the output folder \"%1\", inside the folder being "
                           "converted")
                .arg(outputFolder_);
        return destination;
    }
    const QString cleanSource = cleanAbsolute(source.path);
    const QString wanted = spelledAsBefore(pathFor(source, cleanSource, destination.failReason));
    if (destination.failed())
        return destination;

    const bool keepBoth = options_.existing == ExistingOutput::KeepBoth;
    const QString input = record_ ? recordedInputPath(source, cleanSource) : QString();
    // A name the record gives another input, whose output is still there, stays that input's:
    // a new input that sorts before it never takes it over.
    const auto heldByRecord = [&](const QString& path) {
        if (!record_)
            return false;
        const std::optional<RecordedOutput> entry = record_->byOutput(belowOutputFolder(path));
        return entry && entry->input.path != input && exists(path);
    };
    const auto isFree = [&](const QString& path) {
        return !takenBy_.contains(nameKey(path)) && !(keepBoth && exists(path)) &&
               !heldByRecord(path);
    };
    const std::optional<RecordedFile> inputNow =
        record_ || options_.existing == ExistingOutput::Update ? statFile(cleanSource)
                                                               : std::nullopt;
    // The name this input was given before, where the record has it and it still fits.
    std::optional<RecordedOutput> earlierOutput;
    if (record_ && !keepBoth) {
        for (const RecordedOutput& entry : record_->byInput(input)) {
            const QString at = outputFolder_ + u'/' + entry.output.path;
            if (!isNumberedFrom(at, wanted) || takenBy_.contains(nameKey(at)) || !exists(at))
                continue;
            const bool same = inputNow && entry.input.size == inputNow->size &&
                              entry.input.modified == inputNow->modified;
            if (!earlierOutput || same)
                earlierOutput = entry;
        }
    }
    QString path = earlierOutput ? outputFolder_ + u'/' + earlierOutput->output.path : wanted;
    for (int number = 2; !earlierOutput && !isFree(path); ++number)
        path = numbered(wanted, number, extensionOf(options_.format));
    destination.path = path;

    if (!keepBoth) {
        const bool skip = options_.existing == ExistingOutput::Skip;
        const bool update = options_.existing == ExistingOutput::Update;
        // What the record says of the file at the name, where it is still the file it wrote:
        // whole, without a look inside.
        std::optional<RecordedOutput> entry = earlierOutput;
        if (!entry && record_)
            entry = record_->byOutput(belowOutputFolder(path));
        const std::optional<RecordedFile> outputNow =
            entry ? statFile(path) : std::optional<RecordedFile>();
        const bool recordedWhole = entry && entry->input.path == input && outputNow &&
                                   outputNow->size == entry->output.size &&
                                   outputNow->modified == entry->output.modified;
        // Only a whole file is a finished output: the part a stopped run left is converted
        // again, and a folder at the name fails the entry before any work. Replacing needs no
        // measure: whatever file is there gives way.
        const OutputState state = recordedWhole
                                      ? OutputState::Whole
                                      : CheckOutput(path, options_.format, [&source, skip, update] {
                                            if (!skip && !update)
                                                return -1.0;
                                            return source.inputSeconds ? source.inputSeconds()
                                                                       : InputSeconds(source.path);
                                        });
        if (state == OutputState::Folder || state == OutputState::NotRegular) {
            destination.failReason =
                state == OutputState::Folder
                    ? QStringLiteral("a folder has the output's name \"%1\"").arg(path)
                    : QStringLiteral("the output \"%1\" is not a regular file").arg(path);
            destination.path.clear();
            return destination;
        }
        if ((skip || update) && state == OutputState::Cut) {
            destination.warnings << QStringLiteral("the output \"%1\" was not whole (a run "
                                                   "stopped while writing it); converted again")
                                        .arg(path);
        } else if (skip && state == OutputState::Whole) {
            destination.skipReason = QStringLiteral("the output exists");
        } else if (update && state == OutputState::Whole) {
            // Changed: newer than the output, another size, or made with other settings. An
            // output the record does not know has only its own time to go by.
            bool changed = false;
            if (recordedWhole)
                changed = !inputNow || inputNow->size != entry->input.size ||
                          inputNow->modified != entry->input.modified ||
                          entry->settings != options_.settings;
            else if (const std::optional<RecordedFile> output = statFile(path))
                changed = !inputNow || inputNow->modified > output->modified;
            if (!changed)
                destination.skipReason = QStringLiteral("the output is up to date");
        }
    }
    if (record_ && inputNow) {
        destination.recordFolder = outputFolder_;
        destination.recorded.input = {input, inputNow->size, inputNow->modified};
        destination.recorded.settings = options_.settings;
    }

    // The earlier input that holds the wanted name, or that wanted it and was numbered away
    // from a file kept from before: either way two inputs meet in one name.
    QString earlier = takenBy_.value(nameKey(wanted));
    if (earlier.isEmpty())
        earlier = wantedBy_.value(nameKey(wanted));
    if (!destination.skipped() && !earlier.isEmpty()) {
        destination.numberedAfter = earlier;
        destination.warnings << QStringLiteral("the output name \"%1\" is already used by \"%2\" "
                                               "in this run; written as \"%3\"")
                                    .arg(wanted, earlier, QFileInfo(path).fileName());
    }
    // A skipped entry keeps its name too: the next entry that wants it is numbered as it was
    // when both were written, so a second run skips it for the right reason.
    takenBy_.insert(nameKey(path), cleanSource);
    if (!wantedBy_.contains(nameKey(wanted)))
        wantedBy_.insert(nameKey(wanted), cleanSource);
    claims_.insert(cleanSource, {nameKey(path), nameKey(wanted)});
    notePictureFolders(cleanSource, path);
    return destination;
}

QString RunDestinations::belowOutputFolder(const QString& path) const {
    return QDir(outputFolder_).relativeFilePath(path);
}

QString RunDestinations::recordedInputPath(const DestinationSource& source,
                                           const QString& cleanSource) const {
    if (source.root.isEmpty())
        return QFileInfo(cleanSource).fileName();
    const QString root = cleanAbsolute(source.root);
    const QString own = QFileInfo(root).fileName();
    const QString below = QDir(root).relativeFilePath(cleanSource);
    return own.isEmpty() ? below : own + u'/' + below;
}

bool RunDestinations::isNumberedFrom(const QString& path, const QString& wanted) const {
    if (nameKey(path) == nameKey(wanted))
        return true;
    const QString extension = extensionOf(options_.format);
    if (!wanted.endsWith(extension) || !path.endsWith(extension))
        return false;
    const QString stem = wanted.chopped(extension.size());
    const QString tail = path.chopped(extension.size());
    if (!nameKey(tail).startsWith(nameKey(stem) + QStringLiteral(" (")) || !tail.endsWith(u')'))
        return false;
    bool number = false;
    tail.mid(stem.size() + 2).chopped(1).toInt(&number);
    return number;
}

void RunDestinations::written(const Destination& destination, const QString& output) {
    if (destination.recordFolder.isEmpty() || output.isEmpty())
        return;
    const auto record = records_.find(destination.recordFolder);
    const std::optional<RecordedFile> file = statFile(output);
    if (record == records_.end() || !file || !isBelowOrSame(output, destination.recordFolder))
        return;
    RecordedOutput entry = destination.recorded;
    entry.output = {QDir(destination.recordFolder).relativeFilePath(output), file->size,
                    file->modified};
    record->second->put(std::move(entry));
}

QStringList RunDestinations::saveRecords() {
    QStringList problems;
    for (auto& [folder, record] : records_) {
        if (const std::optional<QString> problem = record->save())
            problems << *problem;
    }
    return problems;
}

void RunDestinations::release(const QString& source) {
    const auto claim = claims_.constFind(cleanAbsolute(source));
    if (claim == claims_.constEnd())
        return;
    const QString owner = claim.key();
    if (takenBy_.value(claim->first) == owner)
        takenBy_.remove(claim->first);
    if (wantedBy_.value(claim->second) == owner)
        wantedBy_.remove(claim->second);
    claims_.erase(claim);
}

void RunDestinations::notePictureFolders(const QString& cleanSource, const QString& path) {
    if (!options_.copyFolderPictures || path.isEmpty())
        return;
    const QString from = QFileInfo(cleanSource).path();
    const QString to = QFileInfo(path).path();
    if (resolved(from) == resolved(to))
        return; // never into the input's own folder
    pictureTargets_[from].insert(nameKey(to));
    pictureSources_[nameKey(to)].insert(from);
    if (!pictureFolders_.contains(from))
        pictureOrder_ << from;
    pictureFolders_.insert(from, to);
}

PictureCopies RunDestinations::copyFolderPictures() {
    static const QRegularExpression picture(QStringLiteral("^(cover|folder|front)\\.(jpe?g|png)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    PictureCopies copies;
    for (const QString& from : std::as_const(pictureOrder_)) {
        QStringList names;
        for (const QString& name : QDir(from).entryList(QDir::Files, QDir::Name)) {
            if (picture.match(name).hasMatch())
                names << name;
        }
        if (names.isEmpty())
            continue;
        // A picture is its album's: it goes only where that album's outputs go alone. Where
        // several input folders meet in one output folder (a flat run), or one folder's files
        // go to several (names from the tags), it would stand for the wrong songs.
        const QString to = pictureFolders_.value(from);
        if (pictureTargets_.value(from).size() > 1 ||
            pictureSources_.value(nameKey(to)).size() > 1) {
            copies.notes << QStringLiteral("the folder pictures of \"%1\" were not copied: its "
                                           "files do not go alone into one folder (the MP3s "
                                           "carry their covers)")
                                .arg(from);
            continue;
        }
        for (const QString& name : std::as_const(names)) {
            const QString target = to + u'/' + name;
            if (exists(target))
                continue;
            if (const std::optional<QString> problem = makeFolders(target)) {
                copies.warnings << *problem;
                break;
            }
            if (!QFile::copy(from + u'/' + name, target))
                copies.warnings << QStringLiteral(
                                       "the folder picture \"%1\" was not copied to \"%2\"")
                                       .arg(from + u'/' + name, to);
        }
    }
    pictureOrder_.clear();
    pictureFolders_.clear();
    pictureTargets_.clear();
    pictureSources_.clear();
    return copies;
}
