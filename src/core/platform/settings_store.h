#pragma once

// The program's settings, kept the way the registry kept them: a key such as
// Software\Velmora\QuenbyApp is the INI file Velmora/QuenbyApp.ini in the user's configuration
// folder ($XDG_CONFIG_HOME, else ~/.config); deeper key names are INI groups in that file.
//
// Values keep their kind (string, 32-bit number, 8-byte binary). In the file a string is written
// as itself; a number as "dword:" and eight hex digits; binary data as "hex:" and two hex digits
// per byte; a string that itself starts with one of these prefixes (or "str:") is written behind
// "str:" so that it reads back as a string.
//
// Writes reach the disk when the store is destroyed or sync() is called: under a lock file, the
// store's changes are replayed on the file as it is then, and the result replaces the file with
// one rename, so two running copies do not destroy each other's values. A missing, unreadable
// or garbled file reads as empty: every reader then gives its default.

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

enum class ValueKind { None, String, DWord, Binary };

class SettingsStore {
public:
    // keyPath is a registry-style path with backslashes, e.g. "Software\\Velmora\\QuenbyApp\\Sub".
    explicit SettingsStore(const QString& keyPath);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The INI file that holds keyPath; empty for a path that names no file.
    static QString fileForKey(const QString& keyPath);
    // The user's configuration folder ($XDG_CONFIG_HOME when absolute, else ~/.config).
    static QString configFolder();

    QString fileName() const;
    bool isUsable() const { return settings_ != nullptr; }

    ValueKind kindOf(const QString& name) const;
    bool hasValue(const QString& name) const { return kindOf(name) != ValueKind::None; }
    std::optional<QString> stringValue(const QString& name) const;
    std::optional<std::uint32_t> dwordValue(const QString& name) const;
    std::optional<QByteArray> binaryValue(const QString& name) const;

    // Readers with the program's long-standing rules: a missing value, or one of another kind,
    // gives the default. readInt takes a string of decimal digits with an optional sign (or a
    // 32-bit number); readBool reads an integer and takes anything but 0 as true.
    QString readString(const QString& name, const QString& defaultValue = {}) const;
    int readInt(const QString& name, int defaultValue) const;
    bool readBool(const QString& name, bool defaultValue) const;

    void writeString(const QString& name, const QString& value);
    // Integers and switches as strings: decimal text, "1" or "0".
    void writeInt(const QString& name, int value) { writeString(name, QString::number(value)); }
    void writeBool(const QString& name, bool value) { writeString(name, value ? "1" : "0"); }
    void writeDWord(const QString& name, std::uint32_t value);
    void writeBinary(const QString& name, const QByteArray& value);

    void deleteValue(const QString& name);
    // Removes the subkey with everything below it.
    void deleteSubkey(const QString& name);
    // Removes every value and subkey of this key.
    void clear();

    // Value names and subkey names, ordered by name without regard to case, as the registry
    // lists them. Subkey names may be asked of a key below this one, named with "/" the way
    // values below it are ("12/Headline", as the value "12/Headline/english/Value").
    QStringList valueNames() const;
    QStringList subkeyNames(const QString& below = {}) const;

    // Writes pending changes; false when the file could not be written. In a read-only process
    // the changes are dropped instead, and that counts as done.
    bool sync();

    // Whether this process keeps its changes to itself. A window that is not the settings' writer
    // (another window of the program holds that, see settings_writer.h) reads the settings but
    // writes nothing, so what it stores at exit never undoes the other window's values.
    static void setReadOnly(bool readOnly);
    static bool isReadOnly();

private:
    QString fullName(const QString& name) const;
    struct FileStamp {
        bool exists = false;
        std::uint64_t inode = 0;
        std::int64_t modifiedNs = 0;
        std::int64_t size = 0;
        bool operator==(const FileStamp&) const = default;
    };
    static FileStamp stampOf(const QString& file);

    // Applies an edit to the snapshot now and keeps it for the next sync().
    void change(const std::function<void(QSettings&)>& edit);
    void loadView() const;
    void dropView() const;
    void refresh() const;

    // A snapshot of the file with this store's changes, renewed when the file changes.
    mutable std::unique_ptr<QSettings> settings_;
    mutable QString viewFile_;
    mutable FileStamp stamp_;
    QString file_;
    QString group_; // the key below the file, "/"-separated; empty for the file's top level
    std::vector<std::function<void(QSettings&)>> journal_;
};

} // namespace platform
