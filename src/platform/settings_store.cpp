/*
 * Keeps registry-style keys and typed values in INI files through QSettings. locate turns a key
 * path into a file and a group, the constructor opens the file, and later calls work inside that
 * group. Numbers and bytes are stored as text with a prefix, which decode turns back into a kind;
 * the write methods and decode must therefore change together. A key path that gives no file
 * leaves settings_ null: reads then give nothing or the default, and writes do nothing.
 */
#include "platform/settings_store.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace platform {
namespace {

// These prefixes are part of the file format: with another spelling, values already stored would
// read as plain strings.
const QString kDWordPrefix = QStringLiteral("dword:");
const QString kBinaryPrefix = QStringLiteral("hex:");
const QString kStringPrefix = QStringLiteral("str:");

// An empty file name means that the key path is not usable.
struct KeyLocation {
    QString file;
    QString group;
};

// A name that could leave the configuration folder is no key of ours.
bool isSafeFileComponent(const QString& name) {
    return name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(u'/');
}

// The first two parts name the file and the rest the group: "Software\A\B\C\D" gives A/B.ini with
// group "C/D", and "Software\A" gives A.ini with an empty group. A leading "Software" is dropped
// in any letter case.
KeyLocation locate(const QString& keyPath) {
    QStringList parts = keyPath.split(u'\\', Qt::SkipEmptyParts);
    if (!parts.isEmpty() &&
        parts.front().compare(QLatin1String("Software"), Qt::CaseInsensitive) == 0)
        parts.pop_front();
    if (parts.isEmpty())
        return {};
    const qsizetype fileParts = std::min<qsizetype>(parts.size(), 2);
    for (qsizetype i = 0; i < fileParts; ++i) {
        // Only the parts that become folder and file names are checked; the rest stays inside the
        // file as a group.
        if (!isSafeFileComponent(parts[i]))
            return {};
    }
    KeyLocation location;
    location.file = SettingsStore::configFolder() + u'/' + parts.mid(0, fileParts).join(u'/') +
                    QLatin1String(".ini");
    location.group = parts.mid(fileParts).join(u'/');
    return location;
}

// True for an empty text as well, so callers that need a digit must check for that themselves.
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

StoredValue decode(const QVariant& raw) {
    StoredValue value;
    if (!raw.isValid())
        return value;
    // QSettings has its own notation for byte arrays and returns such a value already decoded.
    if (raw.metaType().id() == QMetaType::QByteArray) {
        value.kind = ValueKind::Binary;
        value.bytes = raw.toByteArray();
        return value;
    }
    // A hand-edited line with unquoted commas reads as a list; take it back as one text.
    const QString text = raw.metaType().id() == QMetaType::QStringList
                             ? raw.toStringList().join(u',')
                             : raw.toString();
    // Text is the starting assumption. A prefix with bad digits after it changes nothing, so
    // "dword:xyz" stays a string, prefix included.
    value.kind = ValueKind::String;
    value.text = text;
    if (text.startsWith(kStringPrefix)) {
        // Only one prefix is taken off: "str:dword:1" gives the text "dword:1".
        value.text = text.mid(kStringPrefix.size());
    } else if (text.startsWith(kDWordPrefix)) {
        const QStringView digits = QStringView(text).mid(kDWordPrefix.size());
        // Eight hex digits are exactly 32 bits, so the conversion cannot overflow.
        if (!digits.isEmpty() && digits.size() <= 8 && isHexDigits(digits)) {
            value.kind = ValueKind::DWord;
            value.number = digits.toUInt(nullptr, 16);
        }
    } else if (text.startsWith(kBinaryPrefix)) {
        const QStringView digits = QStringView(text).mid(kBinaryPrefix.size());
        // Bytes need digit pairs. A bare "hex:" passes and gives an empty binary value, which is
        // how writeBinary stores one.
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
        // Names that differ only in case are ordered by an exact comparison, which keeps the
        // result the same from run to run.
        return order != 0 ? order < 0 : a < b;
    });
}

} // namespace

// Accepts an optional sign and decimal digits, nothing else: blanks, a lone sign or a number
// outside the int range give no value.
std::optional<int> parseDecimal(const QString& text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    long long value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        // Checked after each digit, so value cannot overflow however long the text is. 2147483648
        // itself still passes, because with a minus sign it is the smallest int; without one the
        // later check refuses it.
        if (value > 2147483648LL)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > 2147483647LL)
        return std::nullopt;
    return static_cast<int>(value);
}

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

SettingsStore::SettingsStore(const QString& keyPath) {
    const KeyLocation location = locate(keyPath);
    if (location.file.isEmpty())
        return;
    settings_ = std::make_unique<QSettings>(location.file, QSettings::IniFormat);
    group_ = location.group;
}

SettingsStore::~SettingsStore() {
    sync();
}

QString SettingsStore::fileName() const {
    return settings_ ? settings_->fileName() : QString();
}

QString SettingsStore::fullName(const QString& name) const {
    return group_.isEmpty() ? name : group_ + u'/' + name;
}

ValueKind SettingsStore::kindOf(const QString& name) const {
    // An empty name is no value here: the readers find nothing under it and the writers skip it.
    if (!settings_ || name.isEmpty())
        return ValueKind::None;
    return decode(settings_->value(fullName(name))).kind;
}

std::optional<QString> SettingsStore::stringValue(const QString& name) const {
    if (!settings_ || name.isEmpty())
        return std::nullopt;
    const StoredValue value = decode(settings_->value(fullName(name)));
    if (value.kind != ValueKind::String)
        return std::nullopt;
    return value.text;
}

std::optional<std::uint32_t> SettingsStore::dwordValue(const QString& name) const {
    if (!settings_ || name.isEmpty())
        return std::nullopt;
    const StoredValue value = decode(settings_->value(fullName(name)));
    if (value.kind != ValueKind::DWord)
        return std::nullopt;
    return value.number;
}

std::optional<QByteArray> SettingsStore::binaryValue(const QString& name) const {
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
    // A stored number comes first and keeps its bits, so ffffffff reads as -1. Text is accepted if
    // it is a decimal number; a binary value gives the default.
    if (const auto number = dwordValue(name))
        return static_cast<int>(*number);
    if (const auto text = stringValue(name))
        return parseDecimal(*text).value_or(defaultValue);
    return defaultValue;
}

bool SettingsStore::readBool(const QString& name, bool defaultValue) const {
    // Any number but 0 is true. The text "true" is not a number and gives the default.
    return readInt(name, defaultValue ? 1 : 0) != 0;
}

void SettingsStore::writeString(const QString& name, const QString& value) {
    if (!settings_ || name.isEmpty())
        return;
    // Text that happens to start like a typed value gets the string prefix, so "dword:5" is stored
    // as "str:dword:5" and reads back as text.
    const bool looksTyped = value.startsWith(kDWordPrefix) || value.startsWith(kBinaryPrefix) ||
                            value.startsWith(kStringPrefix);
    settings_->setValue(fullName(name), looksTyped ? kStringPrefix + value : value);
}

void SettingsStore::writeDWord(const QString& name, std::uint32_t value) {
    if (!settings_ || name.isEmpty())
        return;
    // Padded to eight digits: 255 becomes "dword:000000ff".
    settings_->setValue(fullName(name),
                        kDWordPrefix + QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')));
}

void SettingsStore::writeBinary(const QString& name, const QByteArray& value) {
    if (!settings_ || name.isEmpty())
        return;
    settings_->setValue(fullName(name), kBinaryPrefix + QString::fromLatin1(value.toHex()));
}

void SettingsStore::deleteValue(const QString& name) {
    if (!settings_ || name.isEmpty())
        return;
    const QString key = fullName(name);
    // A name that exists only as a subkey is not contained as a value, so nothing is touched then.
    if (!settings_->contains(key))
        return;
    // QSettings::remove also takes a subkey of the same name; put that subkey back.
    settings_->beginGroup(key);
    QList<std::pair<QString, QVariant>> below;
    for (const QString& child : settings_->allKeys())
        below.append({child, settings_->value(child)});
    // The group must be closed before the removal, as key is a full name and would otherwise be
    // looked up below itself.
    settings_->endGroup();
    settings_->remove(key);
    for (const auto& [child, value] : below)
        settings_->setValue(key + u'/' + child, value);
}

void SettingsStore::deleteSubkey(const QString& name) {
    if (!settings_ || name.isEmpty())
        return;
    settings_->beginGroup(fullName(name));
    // With an empty key, remove takes everything in the current group, nested subkeys included.
    settings_->remove(QString());
    settings_->endGroup();
}

void SettingsStore::clear() {
    if (!settings_)
        return;
    // Values and subkeys both go. For a key path of at most two parts after "Software" the group
    // is empty, and this empties the whole file.
    settings_->beginGroup(group_);
    settings_->remove(QString());
    settings_->endGroup();
}

QStringList SettingsStore::valueNames() const {
    if (!settings_)
        return {};
    // The open group is state of the shared QSettings object, so it is closed again before
    // returning; otherwise later full names would resolve below it.
    settings_->beginGroup(group_);
    QStringList names = settings_->childKeys();
    settings_->endGroup();
    names.removeAll(QString());
    sortNames(names);
    return names;
}

QStringList SettingsStore::subkeyNames() const {
    if (!settings_)
        return {};
    settings_->beginGroup(group_);
    // Direct subkeys only; deeper ones need a store opened on the subkey.
    QStringList names = settings_->childGroups();
    settings_->endGroup();
    sortNames(names);
    return names;
}

bool SettingsStore::sync() {
    if (!settings_)
        return false;
    // A garbled file reads as a format error, yet writing over it works; only access fails.
    settings_->sync();
    return settings_->status() != QSettings::AccessError;
}

} // namespace platform
