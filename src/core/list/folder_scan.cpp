#include "core/list/folder_scan.h"

#include "core/util/file_types.h"
#include "core/util/natural_order.h"
#include "core/util/path_text.h"

#include <QFile>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace {

using Clock = std::chrono::steady_clock;
using FolderId = std::pair<dev_t, ino_t>;

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

enum class Kind { Other, Folder, File };

// What a folder entry is, links followed; `id` is set for a folder. A broken link is neither.
Kind entryKind(const QByteArray& path, unsigned char type, FolderId& id) {
    if (type == DT_REG)
        return Kind::File;
    if (type != DT_DIR && type != DT_LNK && type != DT_UNKNOWN)
        return Kind::Other;
    struct stat info {};
    if (stat(path.constData(), &info) != 0)
        return Kind::Other;
    if (S_ISDIR(info.st_mode)) {
        id = {info.st_dev, info.st_ino};
        return Kind::Folder;
    }
    return S_ISREG(info.st_mode) ? Kind::File : Kind::Other;
}

} // namespace

FolderScanResult FolderScan::run(const QString& folder, const Progress& progress) {
    FolderScanResult result;
    QByteArray root = QFile::encodeName(folder);
    while (root.size() > 1 && root.endsWith('/'))
        root.chop(1);

    // Folders are known by device and inode, so neither a loop of links nor two links to one
    // folder make the scan enter it twice.
    std::set<FolderId> visited;
    struct stat rootInfo {};
    if (stat(root.constData(), &rootInfo) != 0 || !S_ISDIR(rootInfo.st_mode)) {
        result.unreadableFolders = 1;
        result.unreadableFolderPaths.append(QFile::decodeName(root));
        return result;
    }
    visited.insert({rootInfo.st_dev, rootInfo.st_ino});

    Clock::time_point lastReport;
    bool reported = false;
    const auto report = [&] {
        if (!progress)
            return;
        const Clock::time_point now = Clock::now();
        if (reported && now - lastReport < std::chrono::milliseconds(kProgressIntervalMs))
            return;
        reported = true;
        lastReport = now;
        progress(static_cast<int>(result.files.size()));
    };

    std::vector<QByteArray> pending{root};
    while (!pending.empty()) {
        if (isCancelled())
            break;
        const QByteArray path = std::move(pending.back());
        pending.pop_back();
        const DirHandle dir(opendir(path.constData()));
        if (!dir) {
            ++result.unreadableFolders;
            result.unreadableFolderPaths.append(QFile::decodeName(path));
            continue;
        }
        const QByteArray prefix = path == "/" ? path : path + '/';
        while (const dirent* entry = readdir(dir.get())) {
            if (isCancelled())
                break;
            // Hidden entries are left out, as a file manager leaves them out of view: a copying
            // tool's "._" companions hold no audio, and a trash folder's files were thrown away.
            const char* name = entry->d_name;
            if (name[0] == '.')
                continue;
            const QByteArray entryPath = prefix + name;
            // Names without an input extension need no further look unless they may be
            // folders.
            const bool candidate = IsInputFileExtension(QFile::decodeName(name));
            if (!candidate && entry->d_type == DT_REG)
                continue;
            FolderId id{};
            const Kind kind = entryKind(entryPath, entry->d_type, id);
            if (kind == Kind::Folder) {
                if (visited.insert(id).second)
                    pending.push_back(entryPath);
            } else if (kind == Kind::File && candidate) {
                if (isUtf8Name(entryPath))
                    result.files.append(QFile::decodeName(entryPath));
                else
                    result.notUtf8Files.append(escapeInvalidUtf8(entryPath));
                report();
            }
        }
    }
    if (isCancelled()) {
        result.cancelled = true;
        return result;
    }
    for (QStringList* list : {&result.files, &result.notUtf8Files})
        std::sort(list->begin(), list->end(),
                  [](const QString& a, const QString& b) { return naturalLess(a, b); });
    return result;
}
