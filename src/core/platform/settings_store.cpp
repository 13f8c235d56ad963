/*
 * Maps a registry-style key path to an INI file and a group in it, and serves values from a
 * temporary copy of that file opened with QSettings. Readers first compare the file's stamp with
 * the remembered one and reload the copy when they differ. Edits go into the copy at once and into
 * a journal, which sync() replays on a fresh copy that then replaces the file. Even const readers
 * can replace the snapshot, its file name and its stamp, so one store must not be used from two
 * threads at once.
 */
#include "core/platform/settings_store.h"

#include "core/util/string_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryFile>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace platform {
namespace {

// Shared by all stores of the process, but consulted only in sync(): edits in a read-only process
// still show in the store's own snapshot.
std::atomic<bool> readOnlyProcess{false};

// decode() and the write methods must agree on these prefixes; with one changed, numbers or bytes
// already in a file would read back as plain strings.
const QString kDWordPrefix = QStringLiteral("dword:");
const QString kBinaryPrefix = QStringLiteral("hex:");
const QString kStringPrefix = QStringLiteral("str:");

// Both fields empty means that the path names no file.
struct KeyLocation {
    QString file;
    QString group;
};

// A name that could leave the configuration folder is no key of ours.
bool isSafeFileComponent(const QString& name) {
    return name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(u'/');
}

// "Software\Velmora\QuenbyApp\Sub\Deep" gives the file Velmora/QuenbyApp.ini and the group
// "Sub/Deep"; "Software\Velmora" gives Velmora.ini and an empty group.
KeyLocation locate(const QString& keyPath) {
    QStringList parts = keyPath.split(u'\\', Qt::SkipEmptyParts);
    if (!parts.isEmpty() &&
        parts.front().compare(QLatin1String("Software"), Qt::CaseInsensitive) == 0)
        parts.pop_front();
    if (parts.isEmpty())
        return {};
    const qsizetype fileParts = std::min<qsizetype>(parts.size(), 2);
    // Only the parts that form the file path are checked; later ones are group names inside the
    // file and never reach the file system.
    for (qsizetype i = 0; i < fileParts; ++i) {
        if (!isSafeFileComponent(parts[i]))
            return {};
    }
    KeyLocation location;
    location.file = SettingsStore::configFolder() + u'/' + parts.mid(0, fileParts).join(u'/') +
                    QLatin1String(".ini");
    location.group = parts.mid(fileParts).join(u'/');
    return location;
}

bool isHexDigits(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
    });
}

// A value as the file holds it, decoded into its kind.
struct StoredValue {
    ValueKind kind = ValueKind::None;
    QString text;
    std::uint32_t number = 0;
    QByteArray bytes;
};

// Text with a prefix but malformed digits stays a string, prefix included: "dword:xyz" reads as
// "dword:xyz".
StoredValue decode(const QVariant& raw) {
    StoredValue value;
    if (!raw.isValid())
        return value;
    if (raw.metaType().id() == QMetaType::QByteArray) {
        value.kind = ValueKind::Binary;
        value.bytes = raw.toByteArray();
        return value;
    }
    // A hand-edited line with unquoted commas reads as a list; take it back as one text.
    const QString text = raw.metaType().id() == QMetaType::QStringList
                             ? raw.toStringList().join(u',')
                             : raw.toString();
    value.kind = ValueKind::String;
    value.text = text;
    if (text.startsWith(kStringPrefix)) {
        // Just one prefix is taken off, so "str:str:a" gives back "str:a".
        value.text = text.mid(kStringPrefix.size());
    } else if (text.startsWith(kDWordPrefix)) {
        const QStringView digits = QStringView(text).mid(kDWordPrefix.size());
        // Eight hex digits are the most that fit 32 bits, so the conversion cannot overflow;
        // shorter hand-written numbers work too, "dword:1f" being 31.
        if (!digits.isEmpty() && digits.size() <= 8 && isHexDigits(digits)) {
            value.kind = ValueKind::DWord;
            value.number = digits.toUInt(nullptr, 16);
        }
    } else if (text.startsWith(kBinaryPrefix)) {
        const QStringView digits = QStringView(text).mid(kBinaryPrefix.size());
        // "hex:" with nothing after it passes both tests and is an empty binary value, which is
        // how writeBinary() stores an empty array.
        if (digits.size() % 2 == 0 && isHexDigits(digits)) {
            value.kind = ValueKind::Binary;
            value.bytes = QByteArray::fromHex(digits.toLatin1());
        }
    }
    return value;
}

// Sorting as the registry lists names: without regard to case.
void sortNames(QStringList& names) {
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int order = a.compare(b, Qt::CaseInsensitive);
        // Names that differ only in case are ordered by their exact characters, so the list does
        // not depend on the order they came in.
        return order != 0 ? order < 0 : a < b;
    });
}

} // namespace

QString SettingsStore::configFolder() {
    // The XDG rules ignore a relative XDG_CONFIG_HOME.
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    return QDir::homePath() + QLatin1String("/.config");
}

QString SettingsStore::fileForKey(const QString& keyPath) {
    return locate(keyPath).file;
}

namespace {

// A private copy of the file as it is now, for QSettings to read or rewrite: QSettings caches
// files by name and trusts size and time stamp, which miss a change made by another running
// copy within the same millisecond.
QString copyOfFile(const QString& file, const QString& folder) {
    QTemporaryFile copy(folder + QLatin1String("/.settings-XXXXXX.ini"));
    // The copy outlives this object: the caller owns the file and has to remove it or rename it
    // away.
    copy.setAutoRemove(false);
    if (!copy.open())
        return {};
    QFile original(file);
    // When the original cannot be opened the copy stays empty, which is how a missing file comes
    // to read as one without values.
    if (original.open(QIODevice::ReadOnly)) {
        if (copy.write(original.readAll()) < 0) {
            copy.remove();
            return {};
        }
    }
    // Closing writes out buffered data before QSettings opens the file by its name.
    copy.close();
    return copy.fileName();
}

} // namespace

// What identifies one version of the file: every write puts a new file in place.
SettingsStore::FileStamp SettingsStore::stampOf(const QString& file) {
    struct stat info {};
    // A missing file gets the default stamp, so its later creation counts as a change.
    if (::stat(QFile::encodeName(file).constData(), &info) != 0)
        return {};
    return FileStamp{true, static_cast<std::uint64_t>(info.st_ino),
                     static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 +
                         info.st_mtim.tv_nsec,
                     static_cast<std::int64_t>(info.st_size)};
}

SettingsStore::SettingsStore(const QString& keyPath) {
    const KeyLocation location = locate(keyPath);
    // With no file the store stays unusable: settings_ is null, readers give their defaults and
    // writes do nothing.
    if (location.file.isEmpty())
        return;
    file_ = location.file;
    group_ = location.group;
    loadView();
}

SettingsStore::~SettingsStore() {
    // Must come before dropView(), since sync() gives up when settings_ is null and the pending
    // edits would be lost.
    sync();
    dropView();
}

void SettingsStore::dropView() const {
    // The QSettings object goes first because its destructor writes unsaved changes; after the
    // removal it could create the file again.
    settings_.reset();
    if (!viewFile_.isEmpty())
        QFile::remove(viewFile_);
    viewFile_.clear();
}

// The store reads from a private snapshot of the file with its own unsaved changes on top;
// sync() merges those changes into the real file.
void SettingsStore::loadView() const {
    dropView();
    // Taken before the copy: if the file changes in between, the stamp is already out of date and
    // the next refresh() reloads. The other order would hide that change.
    stamp_ = stampOf(file_);
    viewFile_ = copyOfFile(file_, QDir::tempPath());
    if (viewFile_.isEmpty())
        return;
    settings_ = std::make_unique<QSettings>(viewFile_, QSettings::IniFormat);
    // Replayed in the order they were made, so the last edit of a name wins.
    for (const auto& edit : journal_)
        edit(*settings_);
}

// Another store (or running copy) may have written the file since the snapshot was taken.
void SettingsStore::refresh() const {
    if (!file_.isEmpty() && stampOf(file_) != stamp_)
        loadView();
}

// An edit runs now, again at each reload while it is pending, and once more on the real file's
// copy in sync(). It must therefore hold its own copies of names and values, and work on contents
// that differ from what the snapshot showed.
void SettingsStore::change(const std::function<void(QSettings&)>& edit) {
    refresh();
    if (!settings_)
        return;
    edit(*settings_);
    journal_.push_back(edit);
}

QString SettingsStore::fileName() const {
    return settings_ ? file_ : QString();
}

QString SettingsStore::fullName(const QString& name) const {
    return group_.isEmpty() ? name : group_ + u'/' + name;
}

ValueKind SettingsStore::kindOf(const QString& name) const {
    refresh();
    if (!settings_ || name.isEmpty())
        return ValueKind::None;
    return decode(settings_->value(fullName(name))).kind;
}

std::optional<QString> SettingsStore::stringValue(const QString& name) const {
    refresh();
    if (!settings_ || name.isEmpty())
        return std::nullopt;
    const StoredValue value = decode(settings_->value(fullName(name)));
    if (value.kind != ValueKind::String)
        return std::nullopt;
    return value.text;
}

std::optional<std::uint32_t> SettingsStore::dwordValue(const QString& name) const {
    refresh();
    if (!settings_ || name.isEmpty())
        return std::nullopt;
    const StoredValue value = decode(settings_->value(fullName(name)));
    if (value.kind != ValueKind::DWord)
        return std::nullopt;
    return value.number;
}

std::optional<QByteArray> SettingsStore::binaryValue(const QString& name) const {
    refresh();
    if (!settings_ || name.isEmpty())
        return std::nullopt;
    const StoredValue value = decode(settings_->value(fullName(name)));
    if (value.kind != ValueKind::Binary)
        return std::nullopt;
    return value.bytes;
}

QString SettingsStore::readString(const QString& name, const QString& defaultValue) const {
    return stringValue(name).value_or(defaultValue);
}

int SettingsStore::readInt(const QString& name, int defaultValue) const {
    // The 32 bits are taken as signed: a stored "dword:ffffffff" reads as -1.
    if (const auto number = dwordValue(name))
        return static_cast<int>(*number);
    if (const auto text = stringValue(name))
        return parseDecimal(*text).value_or(defaultValue);
    return defaultValue;
}

bool SettingsStore::readBool(const QString& name, bool defaultValue) const {
    return readInt(name, defaultValue ? 1 : 0) != 0;
}

void SettingsStore::writeString(const QString& name, const QString& value) {
    if (!settings_ || name.isEmpty())
        return;
    const bool looksTyped = value.startsWith(kDWordPrefix) || value.startsWith(kBinaryPrefix) ||
                            value.startsWith(kStringPrefix);
    const QString key = fullName(name);
    // The string "hex:ab" is stored as "str:hex:ab"; without the extra prefix decode() would
    // return it as one byte.
    const QString stored = looksTyped ? kStringPrefix + value : value;
    change([key, stored](QSettings& s) { s.setValue(key, stored); });
}

void SettingsStore::writeDWord(const QString& name, std::uint32_t value) {
    if (!settings_ || name.isEmpty())
        return;
    const QString key = fullName(name);
    // Padded with zeros to eight digits: 255 becomes "dword:000000ff".
    const QString stored = kDWordPrefix + QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0'));
    change([key, stored](QSettings& s) { s.setValue(key, stored); });
}

void SettingsStore::writeBinary(const QString& name, const QByteArray& value) {
    if (!settings_ || name.isEmpty())
        return;
    const QString key = fullName(name);
    const QString stored = kBinaryPrefix + QString::fromLatin1(value.toHex());
    change([key, stored](QSettings& s) { s.setValue(key, stored); });
}

void SettingsStore::deleteValue(const QString& name) {
    if (!settings_ || name.isEmpty())
        return;
    const QString key = fullName(name);
    change([key](QSettings& s) {
        // Tested at each replay, as another copy may have deleted the value meanwhile; a subkey of
        // that name is then left alone.
        if (!s.contains(key))
            return;
        // QSettings::remove also takes a subkey of the same name; put that subkey back.
        s.beginGroup(key);
        // Collected before the removal. Inside the group allKeys() gives names relative to it, at
        // any depth, so the full key is put in front again when they are written back.
        QList<std::pair<QString, QVariant>> below;
        for (const QString& child : s.allKeys())
            below.append({child, s.value(child)});
        s.endGroup();
        s.remove(key);
        for (const auto& [child, value] : below)
            s.setValue(key + u'/' + child, value);
    });
}

void SettingsStore::deleteSubkey(const QString& name) {
    if (!settings_ || name.isEmpty())
        return;
    const QString group = fullName(name);
    change([group](QSettings& s) {
        s.beginGroup(group);
        // An empty name stands for everything in the group just opened.
        s.remove(QString());
        s.endGroup();
    });
}

// For a key whose group_ is empty this empties the whole file.
void SettingsStore::clear() {
    if (!settings_)
        return;
    const QString group = group_;
    change([group](QSettings& s) {
        s.beginGroup(group);
        s.remove(QString());
        s.endGroup();
    });
}

QStringList SettingsStore::valueNames() const {
    refresh();
    if (!settings_)
        return {};
    // Each beginGroup() needs its endGroup(): the other methods pass full names and rely on the
    // object standing at the top level.
    settings_->beginGroup(group_);
    QStringList names = settings_->childKeys();
    settings_->endGroup();
    names.removeAll(QString());
    sortNames(names);
    return names;
}

QStringList SettingsStore::subkeyNames(const QString& below) const {
    refresh();
    if (!settings_)
        return {};
    settings_->beginGroup(below.isEmpty() ? group_ : fullName(below));
    QStringList names = settings_->childGroups();
    settings_->endGroup();
    sortNames(names);
    return names;
}

void SettingsStore::setReadOnly(bool readOnly) {
    readOnlyProcess.store(readOnly);
}

bool SettingsStore::isReadOnly() {
    return readOnlyProcess.load();
}

// A failure leaves the journal as it was, so a later call can try again; with nothing pending the
// file is not touched.
bool SettingsStore::sync() {
    if (!settings_)
        return false;
    if (readOnlyProcess.load())
        journal_.clear();
    if (journal_.empty())
        return true;
    // One writer at a time: take the file as it is now, replay this store's changes on it and
    // put the result in place with one rename, so values another copy wrote meanwhile stay.
    const QString folder = QFileInfo(file_).absolutePath();
    if (!QDir().mkpath(folder))
        return false;
    QLockFile lock(file_ + QLatin1String(".lock"));
    // A lock older than ten seconds counts as left behind, and the wait for a fresh one is as
    // long, so the caller may block for that time.
    lock.setStaleLockTime(10000);
    if (!lock.tryLock(10000))
        return false;
    // Made in the target's own folder because a rename replaces a file in one step only within one
    // file system, and the temporary folder may be on another.
    const QString merged = copyOfFile(file_, folder);
    if (merged.isEmpty())
        return false;
    bool written = false;
    {
        // The block ends this object before the rename, so nothing writes to the merged file
        // afterwards.
        QSettings fresh(merged, QSettings::IniFormat);
        for (const auto& edit : journal_)
            edit(fresh);
        fresh.sync();
        // A garbled file reads as a format error, yet writing over it works; only access fails.
        written = fresh.status() != QSettings::AccessError;
    }
    if (written)
        written = std::rename(QFile::encodeName(merged).constData(),
                              QFile::encodeName(file_).constData()) == 0;
    if (!written) {
        QFile::remove(merged);
        return false;
    }
    journal_.clear();
    stamp_ = stampOf(file_);
    return true;
}

} // namespace platform
