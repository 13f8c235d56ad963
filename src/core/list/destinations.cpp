#include "core/list/destinations.h"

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
                                                    : cleanAbsolute(options_.outputFolder)) {}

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
    const QString wanted = pathFor(source, cleanSource, destination.failReason);
    if (destination.failed())
        return destination;

    const bool keepBoth = options_.existing == ExistingOutput::KeepBoth;
    const auto isFree = [&](const QString& path) {
        return !takenBy_.contains(path) && !(keepBoth && exists(path));
    };
    QString path = wanted;
    for (int number = 2; !isFree(path); ++number)
        path = numbered(wanted, number, extensionOf(options_.format));
    destination.path = path;

    // The earlier input that holds the wanted name, or that wanted it and was numbered away
    // from a file kept from before: either way two inputs meet in one name.
    QString earlier = takenBy_.value(wanted);
    if (earlier.isEmpty())
        earlier = wantedBy_.value(wanted);
    if (options_.existing == ExistingOutput::Skip && exists(path)) {
        destination.skipReason = QStringLiteral("the output exists");
    } else if (!earlier.isEmpty()) {
        destination.warnings << QStringLiteral("the output name \"%1\" is already used by \"%2\" "
                                               "in this run; written as \"%3\"")
                                    .arg(wanted, earlier, QFileInfo(path).fileName());
    }
    // A skipped entry keeps its name too: the next entry that wants it is numbered as it was
    // when both were written, so a second run skips it for the right reason.
    takenBy_.insert(path, cleanSource);
    if (!wantedBy_.contains(wanted))
        wantedBy_.insert(wanted, cleanSource);
    return destination;
}

QStringList RunDestinations::copyFolderPictures(const QString& source,
                                                const Destination& destination) {
    if (!options_.copyFolderPictures || destination.path.isEmpty())
        return {};
    const QString from = QFileInfo(cleanAbsolute(source)).path();
    const QString to = QFileInfo(destination.path).path();
    if (resolved(from) == resolved(to))
        return {};
    const QString pair = from + u'\n' + to;
    if (picturesCopied_.contains(pair))
        return {};
    picturesCopied_.insert(pair);

    static const QRegularExpression picture(QStringLiteral("^(cover|folder|front)\\.(jpe?g|png)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList warnings;
    for (const QString& name : QDir(from).entryList(QDir::Files, QDir::Name)) {
        if (!picture.match(name).hasMatch())
            continue;
        const QString target = to + u'/' + name;
        if (exists(target))
            continue;
        if (const std::optional<QString> problem = makeFolders(target)) {
            warnings << *problem;
            break;
        }
        if (!QFile::copy(from + u'/' + name, target))
            warnings << QStringLiteral("the folder picture \"%1\" was not copied to \"%2\"")
                            .arg(from + u'/' + name, to);
    }
    return warnings;
}
