/*
 * Keeps an in-memory index of recorded outputs and writes it to a JSON file in the output folder.
 * Construction reads the file, put() adds entries both to the index and to a list of pending ones,
 * and save() rereads the file under a folder lock, lays the pending entries over it and takes the
 * merged result as its own. Entries live in one vector; two hashes hold positions in it, by output
 * path and by input path. The public lookups, put() and save() take the mutex, while read() and
 * insert() rely on their caller for exclusive access.
 */
#include "core/list/library_record.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kVersion = 1;

// Output paths are looked up through this folded form, so "A/Song.m4a" and "a/song.M4A" share one
// entry. Input paths are compared exactly.
QString key(const QString& path) {
    return path.toCaseFolded();
}

QJsonObject toJson(const RecordedFile& file) {
    return {{QStringLiteral("path"), file.path},
            {QStringLiteral("size"), double(file.size)},
            {QStringLiteral("modified"), double(file.modified)}};
}

// A missing or non-numeric size or time becomes -1, the same value a default RecordedFile has.
RecordedFile fileFrom(const QJsonObject& json) {
    return {json.value(QStringLiteral("path")).toString(),
            std::int64_t(json.value(QStringLiteral("size")).toDouble(-1)),
            std::int64_t(json.value(QStringLiteral("modified")).toDouble(-1))};
}

// Holds the lock of a folder while it lives: the runs that write into it take turns.
class FolderLock {
public:
    // The lock is on the folder, not on the record, because saving replaces the record with a new
    // file and a lock on the old one would no longer keep others out. flock waits until the
    // current holder is done.
    explicit FolderLock(const QString& folder)
        : fd_(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ >= 0)
            ::flock(fd_, LOCK_EX);
    }
    ~FolderLock() {
        if (fd_ >= 0)
            ::close(fd_); // and with it the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_;
};

} // namespace

std::optional<RecordedFile> statFile(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    // Whole milliseconds: 5 s and 250900000 ns give 5250.
    return RecordedFile{path, std::int64_t(info.st_size),
                        std::int64_t(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000};
}

LibraryRecord::LibraryRecord(QString folder) : folder_(std::move(folder)) {
    QFile file(folder_ + u'/' + QLatin1StringView(kFileName));
    if (file.open(QIODevice::ReadOnly))
        read(file.readAll());
}

void LibraryRecord::read(const QByteArray& json) {
    const QJsonObject top = QJsonDocument::fromJson(json).object();
    // Text that is not valid JSON yields an empty object, whose version reads as 0, so it ends
    // here too.
    if (top.value(QStringLiteral("version")).toInt() != kVersion)
        return; // another program's file, or a later version's: nothing of it is relied on
    for (const QJsonValue& value : top.value(QStringLiteral("outputs")).toArray()) {
        const QJsonObject entry = value.toObject();
        RecordedOutput output{fileFrom(entry.value(QStringLiteral("output")).toObject()),
                              fileFrom(entry.value(QStringLiteral("input")).toObject()),
                              entry.value(QStringLiteral("settings")).toObject()};
        if (!output.output.path.isEmpty())
            insert(std::move(output));
    }
}

// Entries are replaced in place and not erased, so stored positions stay valid. If output X at
// position 4 came from input A and now comes from B, 4 leaves A's list, the entry is overwritten
// and 4 joins the end of B's list.
void LibraryRecord::insert(RecordedOutput entry) {
    const QString output = key(entry.output.path);
    const auto known = byOutput_.constFind(output);
    if (known != byOutput_.constEnd()) {
        std::vector<std::size_t>& inputs = byInput_[entries_[*known].input.path];
        std::erase(inputs, *known);
        entries_[*known] = std::move(entry);
        byInput_[entries_[*known].input.path].push_back(*known);
        return;
    }
    byOutput_.insert(output, entries_.size());
    byInput_[entry.input.path].push_back(entries_.size());
    entries_.push_back(std::move(entry));
}

std::optional<RecordedOutput> LibraryRecord::byOutput(const QString& output) const {
    std::lock_guard lock(mutex_);
    const auto found = byOutput_.constFind(key(output));
    if (found == byOutput_.constEnd())
        return std::nullopt;
    return entries_[*found];
}

std::vector<RecordedOutput> LibraryRecord::byInput(const QString& input) const {
    std::lock_guard lock(mutex_);
    std::vector<RecordedOutput> found;
    for (const std::size_t index : byInput_.value(input))
        found.push_back(entries_[index]);
    return found;
}

void LibraryRecord::put(RecordedOutput entry) {
    std::lock_guard lock(mutex_);
    // The pending list takes its copy before insert() moves the entry away.
    put_.push_back(entry);
    insert(std::move(entry));
}

std::size_t LibraryRecord::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

std::optional<QString> LibraryRecord::save() {
    std::lock_guard lock(mutex_);
    if (put_.empty())
        return std::nullopt;
    const FolderLock folderLock(folder_);
    // What other runs wrote since this one read the file, with this run's entries over it.
    const QString path = folder_ + u'/' + QLatin1StringView(kFileName);
    // Must be read after the lock is taken; otherwise another run could save in between and its
    // entries would be overwritten.
    LibraryRecord merged(folder_);
    for (RecordedOutput& entry : put_)
        merged.insert(std::move(entry));
    put_.clear();
    QJsonArray outputs;
    for (const RecordedOutput& entry : merged.entries_)
        outputs.append(QJsonObject{{QStringLiteral("output"), toJson(entry.output)},
                                   {QStringLiteral("input"), toJson(entry.input)},
                                   {QStringLiteral("settings"), entry.settings}});
    const QJsonObject top{{QStringLiteral("version"), kVersion},
                          {QStringLiteral("outputs"), outputs}};
    // QSaveFile writes to a temporary file and commit() puts it in place, so an error before that
    // leaves the earlier record as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(top).toJson(QJsonDocument::Compact)) < 0 || !file.commit())
        return QStringLiteral("the record \"%1\" cannot be written: %2")
            .arg(path, file.errorString());
    // The hashes hold positions in the merged vector, so all three have to be taken over together.
    entries_ = std::move(merged.entries_);
    byOutput_ = std::move(merged.byOutput_);
    byInput_ = std::move(merged.byInput_);
    return std::nullopt;
}
