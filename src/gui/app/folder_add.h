#pragma once

// Adds whole folders to the input list. Each folder is searched on a worker thread
// (conversion/folder_scan.h); its files are then added in short slices from the event loop, so
// the window keeps drawing and answering while thousands of tags are read. Folders given while
// one is being added wait their turn, and files already listed are skipped as in any add. Each
// entry remembers the folder it was added with, so a run can keep the folder's tree.

#include "core/list/folder_scan.h"

#include <QObject>
#include <QStringList>

#include <atomic>
#include <memory>
#include <thread>

class InputList;
class QTimer;

class FolderAdd : public QObject {
    Q_OBJECT
public:
    enum class Phase { Idle, Searching, Adding };

    // What the add since the last idle moment did.
    struct Summary {
        int added = 0;
        int unreadableFolders = 0;
        int notUtf8Files = 0; // found but not added: their names are not valid UTF-8
        bool cancelled = false;
    };

    explicit FolderAdd(InputList& list, QObject* parent = nullptr);
    ~FolderAdd() override;

    void add(const QStringList& folders);
    // Ends the search, stops adding and forgets the folders still waiting; what was added stays.
    void cancel();

    Phase phase() const { return phase_; }
    bool isRunning() const { return phase_ != Phase::Idle; }
    // Files found so far while searching; the files to add while adding.
    int found() const;
    // Files of those found that have been added or skipped as listed already.
    int handled() const { return static_cast<int>(next_); }
    const Summary& summary() const { return summary_; }

Q_SIGNALS:
    // The phase or a count changed.
    void progressChanged();
    // The last waiting folder is done, or the add was cancelled; summary() tells.
    void finished();

private:
    void startNextSearch();
    void searchDone(unsigned generation, const QString& folder, const FolderScanResult& result);
    void addSlice();
    void finish();

    InputList& list_;
    QStringList waiting_;
    Phase phase_ = Phase::Idle;
    Summary summary_;

    // The search: one worker at a time. A cancelled search may still be ending when the next
    // add comes; its result then carries an old generation and is dropped.
    std::thread worker_;
    std::shared_ptr<FolderScan> scan_;
    bool searching_ = false;
    unsigned generation_ = 0;
    std::atomic<int> found_{0};

    QStringList files_;
    QString root_; // the folder files_ were found in: their entries keep it
    qsizetype next_ = 0;
    QTimer* slices_ = nullptr;
};
