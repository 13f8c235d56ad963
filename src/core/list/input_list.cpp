/*
 * Backs a Qt table with a vector of input files, one per row, and a hash that counts how many rows
 * name the same file. Adding reads a file's tags in readEntry and then lists the result in
 * appendEntries, which updates vector and hash together between the model's insert signals;
 * removal and clearing keep the two in step as well. Conversion results change an entry in place
 * through setStatus or setResult and announce its status cell. data() builds cell texts and
 * tooltips on demand from static helpers that work on a single entry.
 */
#include "core/list/input_list.h"

#include "core/audio/chapter_reader.h"

#include "core/i18n/lang_texts.h"
#include "core/i18n/text_keys.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

using i18n::TextKey;

namespace {

// Text keys of the column headers, columns 0 to 6.
constexpr int kHeaderKeys[InputList::ColumnCount] = {
    TextKey::ColumnFileName, TextKey::ColumnTrack,    TextKey::ColumnTitle, TextKey::ColumnArtist,
    TextKey::ColumnAlbum,    TextKey::ColumnDuration, TextKey::ColumnStatus};

// What a change of status changes in the status cell.
const QList<int> kStatusRoles{Qt::DisplayRole, Qt::ToolTipRole, Qt::AccessibleDescriptionRole};

} // namespace

InputList::InputList(QObject* parent) : QAbstractTableModel(parent) {}

int InputList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

int InputList::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant InputList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole ||
        (role == Qt::ToolTipRole && index.column() == ColumnFileName))
        return treeGetText(entry(index.row()), index.column());
    // An empty explanation falls through to the empty QVariant at the end, so the cell shows no
    // tooltip.
    if ((role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole) &&
        index.column() == ColumnStatus) {
        const QString explanation = statusExplanation(entry(index.row()));
        if (!explanation.isEmpty())
            return explanation;
    }
    if ((role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole) &&
        index.column() == ColumnDuration) {
        // What a book's chapters will give; counted when first asked for, not when the file is
        // added, so a long list is added as fast as ever.
        const TInputFile& shown = entry(index.row());
        // The first request reads the file on the calling thread. A result of 0 is kept too, so a
        // file without chapters is not read again; this is why the field is mutable.
        if (shown.ChapterCount < 0)
            shown.ChapterCount = int(ReadChapters(shown.FileName).size());
        if (shown.ChapterCount > 0)
            return i18n::formatText(i18n::text(TextKey::ChapterCount), {shown.ChapterCount});
    }
    return {};
}

QVariant InputList::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount ||
        (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return {};
    return i18n::text(kHeaderKeys[section]);
}

// Works on the path text alone, so "/music/x/../b.m4a" and "/music/b.m4a" are one file, while a
// symbolic link and its target count as two.
QString InputList::identity(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Takes one entry off the file's count. With two entries for a file the first call leaves 1 and
// IsFileExists stays true; the second erases the key.
void InputList::forget(const QString& path) {
    const auto it = identities_.find(identity(path));
    if (it != identities_.end() && --it.value() <= 0)
        identities_.erase(it);
}

bool InputList::IsFileExists(const QString& path) const {
    return identities_.contains(identity(path));
}

void InputList::AddInputFile(const QString& path, const QString& root) {
    std::vector<TInputFile> entry;
    entry.push_back(readEntry(path, root));
    appendEntries(std::move(entry));
}

// Touches neither the rows nor the counts, but reads through the tag readers held as members, so
// two calls on one list must not overlap.
TInputFile InputList::readEntry(const QString& path, const QString& root) {
    TInputFile entry;
    // A FIFO or a device would block the reading for ever; such an entry keeps its path alone.
    if (QFileInfo(path).isFile())
        entry = ReadInputFile(path, Mp4Tag, AACTag);
    else
        entry.FileName = path;
    // Set after the reading, which replaces the whole entry.
    entry.Root = root;
    return entry;
}

void InputList::appendEntries(std::vector<TInputFile> entries) {
    if (entries.empty())
        return;
    // The row range given to Qt is inclusive: with 3 rows listed and 4 entries coming, it is 3 to
    // 6. An empty batch would give a last row before the first, hence the early return.
    const int first = count();
    beginInsertRows({}, first, first + int(entries.size()) - 1);
    for (TInputFile& entry : entries) {
        // Counted before the move, which may leave the entry's FileName empty.
        ++identities_[identity(entry.FileName)];
        entries_.push_back(std::move(entry));
    }
    endInsertRows();
}

bool InputList::addIfNew(const QString& path, const QString& root) {
    if (IsFileExists(path))
        return false;
    AddInputFile(path, root);
    return true;
}

void InputList::setStatus(int row, EntryStatus status) {
    if (row < 0 || row >= count())
        return;
    TInputFile& entry = entries_[static_cast<std::size_t>(row)];
    entry.Status = status;
    // An entry set back to be converted again drops what its last conversion reported.
    if (status == EntryStatus::NotConverted) {
        entry.FailureReason.clear();
        entry.Warnings.clear();
    }
    const QModelIndex cell = index(row, ColumnStatus);
    Q_EMIT dataChanged(cell, cell, kStatusRoles);
}

// Reason and warnings are stored before setStatus emits dataChanged, so a view that asks for the
// tooltip on that signal gets the new text. With NotConverted, setStatus clears both again.
void InputList::setResult(int row, EntryStatus status, const QString& reason,
                          const QStringList& warnings) {
    if (row < 0 || row >= count())
        return;
    TInputFile& entry = entries_[static_cast<std::size_t>(row)];
    entry.FailureReason = reason;
    entry.Warnings = warnings;
    setStatus(row, status);
}

// Example: rows {5, 2, 3} of 7 sort to 2, 3, 5. Row 5 goes first, then 2 to 3 as one run. Old row
// 6 followed the last removed one and is returned as 6 - 3 = 3, its new place.
int InputList::removeEntries(QList<int> rows) {
    const int oldCount = count();
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [oldCount](int row) { return row < 0 || row >= oldCount; }),
               rows.end());
    if (rows.isEmpty())
        return -1;
    std::sort(rows.begin(), rows.end());
    // A repeated row would split a run, be removed twice and falsify the count subtracted for the
    // return value.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());

    // Contiguous runs from the back, so the rows still to remove keep their numbers.
    qsizetype end = rows.size();
    while (end > 0) {
        qsizetype start = end - 1;
        while (start > 0 && rows[start - 1] == rows[start] - 1)
            --start;
        const int first = rows[start];
        const int last = rows[end - 1];
        beginRemoveRows({}, first, last);
        // The counts are lowered while the entries still exist, since forget needs their paths.
        for (int row = first; row <= last; ++row)
            forget(entries_[static_cast<std::size_t>(row)].FileName);
        entries_.erase(entries_.begin() + first, entries_.begin() + last + 1);
        endRemoveRows();
        end = start;
    }

    const int following = rows.last() + 1;
    return following < oldCount ? following - static_cast<int>(rows.size()) : -1;
}

void InputList::clear() {
    if (entries_.empty())
        return;
    // A reset rather than a row removal: views drop their indexes, selections included.
    beginResetModel();
    entries_.clear();
    identities_.clear();
    endResetModel();
}

QString InputList::statusText(EntryStatus status) {
    switch (status) {
    case EntryStatus::NotConverted:
        return i18n::text(TextKey::StatusNotConverted);
    case EntryStatus::Converted:
        return i18n::text(TextKey::StatusConverted);
    case EntryStatus::Stopped:
        return i18n::text(TextKey::StatusStopped);
    case EntryStatus::Skipped:
        return i18n::text(TextKey::StatusSkipped);
    default:
        return i18n::text(TextKey::StatusFailed);
    }
}

QString InputList::statusExplanation(const TInputFile& entry) {
    switch (entry.Status) {
    case EntryStatus::NotConverted:
        return {};
    case EntryStatus::Converted:
        return entry.Warnings.join(u'\n');
    case EntryStatus::Stopped:
        if (entry.FailureReason.isEmpty())
            return i18n::text(TextKey::StoppedBeforeTheEnd);
        // A stop that came with a reason shows it as a failed or skipped entry does.
        [[fallthrough]];
    default:
        return entry.FailureReason;
    }
}

QString InputList::treeGetText(const TInputFile& entry, int column) {
    switch (column) {
    case ColumnFileName:
        return entry.FileName;
    case ColumnTrack:
        return entry.TrackText;
    case ColumnTitle:
        return entry.Title;
    case ColumnArtist:
        return entry.Artist;
    case ColumnAlbum:
        return entry.Album;
    case ColumnDuration:
        return entry.DurationText;
    case ColumnStatus:
        return statusText(entry.Status);
    default:
        return {};
    }
}

void InputList::applyLanguage() {
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
    // An empty list has no cells to name in the signal, so only the headers are announced.
    if (count() > 0)
        Q_EMIT dataChanged(index(0, ColumnStatus), index(count() - 1, ColumnStatus), kStatusRoles);
}
