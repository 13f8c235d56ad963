#pragma once

// The input list: the files to convert, in order, one TInputFile per entry. It reads an entry's
// tags when the file is added, keeps a file from being listed twice, removes entries and holds
// their conversion status. Views show it as a table of seven columns.

#include "core/list/input_file.h"
#include "core/tags/mp4tag.h"
#include "core/tags/raw_aac_analysis.h"
#include "core/util/file_types.h" // IsInputFileExtension, for the list's users

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <vector>

class InputList : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        ColumnFileName,
        ColumnTrack,
        ColumnTitle,
        ColumnArtist,
        ColumnAlbum,
        ColumnDuration,
        ColumnStatus,
        ColumnCount
    };

    explicit InputList(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // True when an entry names the same file: the same absolute path once "." and ".." are
    // resolved. Letter case matters, as it does to the file system.
    bool IsFileExists(const QString& path) const;

    // Appends an entry for `path` and reads its tags (regular files only; anything else is
    // listed with its path alone). No duplicate test: callers ask IsFileExists first. `root`:
    // the folder it was added with, empty for a file added on its own.
    void AddInputFile(const QString& path, const QString& root = {});

    // Adds `path` unless it is listed already; true when it was added.
    bool addIfNew(const QString& path, const QString& root = {});

    // The entry AddInputFile makes for `path`, read but not listed; appendEntries lists a run of
    // them in one insertion, so views follow thousands of files added at once cheaply. No
    // duplicate test either.
    TInputFile readEntry(const QString& path, const QString& root = {});
    void appendEntries(std::vector<TInputFile> entries);

    int count() const { return static_cast<int>(entries_.size()); }
    const TInputFile& entry(int row) const { return entries_[static_cast<std::size_t>(row)]; }
    void setStatus(int row, EntryStatus status);
    // The status with the failure reason and warnings of the conversion that set it.
    void setResult(int row, EntryStatus status, const QString& reason, const QStringList& warnings);

    // Removes the given rows (any order; repeats and rows out of range are ignored). Returns the
    // row, after the removal, of the entry that followed the last removed one, or -1 when that
    // entry does not exist.
    int removeEntries(QList<int> rows);
    void clear();

    // The cell text of a column (the list's text event).
    static QString treeGetText(const TInputFile& entry, int column);
    // The status column's text: texts 17 (not converted), 18 (converted), 20 (stopped), 1370
    // (skipped) and 19 for any other status.
    static QString statusText(EntryStatus status);

    // Why an entry has its status, for the status cell's tooltip and accessible description: a
    // failed, stopped or skipped entry's reason as the engine gave it (a stop without one is
    // explained from the text table), a converted entry's warnings one a line; empty when there is
    // nothing to say.
    static QString statusExplanation(const TInputFile& entry);

    // Header captions and status texts come from the text table; call after a language load.
    void applyLanguage();

private:
    static QString identity(const QString& path);
    void forget(const QString& path);

    std::vector<TInputFile> entries_;
    QHash<QString, int> identities_; // how many entries name each file
    TMp4Tag Mp4Tag;
    RawAacAnalysis AACTag;
};
