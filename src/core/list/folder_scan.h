#pragma once

// Finds the input files under a folder and its subfolders for the window's Add Folder and a
// dropped folder. Runs on any thread; cancel() may come from another one.
//
// - Every file whose name has an input extension, in any letter case, is found; symbolic links
//   to files and folders are followed, but no folder is entered twice, so a link back up the
//   tree (a loop) ends there.
// - Hidden files and folders (names starting with '.') are left out.
// - A subfolder that cannot be read is skipped, counted and named; the rest is still searched.
// - An input file whose path is not valid UTF-8 (an old Latin-1 name, of its own or of a folder
//   on the way) cannot be opened through the program's Unicode paths: it is listed apart, its
//   stray bytes written as \xE9 (core/util/path_text.h), so that it is refused for that reason.
// - The files come back in natural path order (util/natural_order.h).

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

struct FolderScanResult {
    QStringList files;
    int unreadableFolders = 0;         // the folder itself included, when it cannot be read
    QStringList unreadableFolderPaths; // those folders, as reached, for a report by name
    QStringList notUtf8Files; // input files whose paths are not valid UTF-8, escaped, sorted
    bool cancelled = false;   // `files` then holds what was found up to the cancel, unsorted
};

class FolderScan {
public:
    // Told the number of files found so far: at the first file, then at most every
    // `kProgressIntervalMs`. Called on the scanning thread.
    using Progress = std::function<void(int found)>;
    static constexpr int kProgressIntervalMs = 100;

    FolderScanResult run(const QString& folder, const Progress& progress = {});

    // Ends a running scan soon; a scan started afterwards ends at once. Thread-safe.
    void cancel() { cancelled_.store(true, std::memory_order_relaxed); }
    bool isCancelled() const { return cancelled_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> cancelled_{false};
};
