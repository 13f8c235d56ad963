#pragma once

// The record of what a run wrote into an output folder: ".quenby-library.json" at its top. For
// each output it keeps the input it came from and the settings that shaped it, so that a later
// run gives each input the name it got before (numbered names and names from the tags depend on
// the order of a run's inputs), skips only outputs that are whole and up to date, and converts
// again what changed. Outputs it does not list (from other programs, or a record deleted) are
// judged by their name and their length alone; losing the record loses nothing else.
//
// The file is JSON, replaced atomically as a whole; runs that write into one folder at the same
// time take turns on it (a lock on the folder) and each adds what it wrote to what is there.

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

// A file as the record knows it: its path, its size and its last change in milliseconds.
struct RecordedFile {
    QString path;
    std::int64_t size = -1;
    std::int64_t modified = -1;

    bool operator==(const RecordedFile&) const = default;
};

struct RecordedOutput {
    RecordedFile output; // path below the output folder
    RecordedFile input;  // path below its root, headed by the root's own name; a file added on
                         // its own by its name
    QJsonObject settings;

    bool operator==(const RecordedOutput&) const = default;
};

// The size and last change of a file, links followed; nothing when it is not a regular file.
std::optional<RecordedFile> statFile(const QString& path);

class LibraryRecord {
public:
    static constexpr char kFileName[] = ".quenby-library.json";

    // The record of `folder`, read from it; empty when there is none or it cannot be read.
    explicit LibraryRecord(QString folder);

    const QString& folder() const { return folder_; }
    // The entry of an output, by its path below the folder, compared as a drive that ignores
    // letter case compares names.
    std::optional<RecordedOutput> byOutput(const QString& output) const;
    // The entries whose input has this path (below its root), in the order they were made.
    std::vector<RecordedOutput> byInput(const QString& input) const;

    // Sets the entry of an output (an earlier entry of its path gives way). Safe from any thread.
    void put(RecordedOutput entry);
    std::size_t size() const;

    // Writes the entries put since the record was read into the file, merged under the folder's
    // lock with what other runs wrote meanwhile; the reason when it cannot be written.
    std::optional<QString> save();

private:
    void read(const QByteArray& json);
    void insert(RecordedOutput entry);

    QString folder_;
    mutable std::mutex mutex_;
    std::vector<RecordedOutput> entries_;
    QHash<QString, std::size_t> byOutput_;             // folded output path → index
    QHash<QString, std::vector<std::size_t>> byInput_; // input path → indexes
    std::vector<RecordedOutput> put_;                  // since it was read, for the next save
};
