#include "gui/app/folder_add.h"

#include "core/list/input_list.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

namespace {

// Each turn of the event loop adds files for this long, then lets the window draw and answer.
constexpr qint64 kSliceMs = 30;

} // namespace

FolderAdd::FolderAdd(InputList& list, QObject* parent) : QObject(parent), list_(list) {
    slices_ = new QTimer(this);
    slices_->setInterval(0);
    connect(slices_, &QTimer::timeout, this, &FolderAdd::addSlice);
}

FolderAdd::~FolderAdd() {
    if (scan_)
        scan_->cancel();
    // Whatever the worker posts now is dropped with this object.
    if (worker_.joinable())
        worker_.join();
}

int FolderAdd::found() const {
    return phase_ == Phase::Adding ? static_cast<int>(files_.size()) : found_.load();
}

void FolderAdd::add(const QStringList& folders) {
    if (folders.isEmpty())
        return;
    waiting_ += folders;
    if (phase_ != Phase::Idle)
        return; // the current folder's end starts the next
    summary_ = {};
    phase_ = Phase::Searching;
    if (searching_) {
        // A cancelled search is still ending; its end starts this one.
        Q_EMIT progressChanged();
        return;
    }
    startNextSearch();
}

void FolderAdd::cancel() {
    waiting_.clear();
    if (scan_)
        scan_->cancel();
    ++generation_;
    slices_->stop();
    files_.clear();
    next_ = 0;
    if (phase_ == Phase::Idle)
        return;
    summary_.cancelled = true;
    finish();
}

void FolderAdd::startNextSearch() {
    if (waiting_.isEmpty()) {
        finish();
        return;
    }
    const QString folder = QDir::cleanPath(waiting_.takeFirst());
    phase_ = Phase::Searching;
    found_ = 0;
    searching_ = true;
    scan_ = std::make_shared<FolderScan>();
    const unsigned generation = ++generation_;
    worker_ = std::thread([this, scan = scan_, folder, generation] {
        const FolderScanResult result = scan->run(folder, [this, generation](int found) {
            found_ = found;
            QMetaObject::invokeMethod(
                this,
                [this, generation] {
                    if (generation == generation_ && phase_ == Phase::Searching)
                        Q_EMIT progressChanged();
                },
                Qt::QueuedConnection);
        });
        QMetaObject::invokeMethod(
            this, [this, generation, folder, result] { searchDone(generation, folder, result); },
            Qt::QueuedConnection);
    });
    Q_EMIT progressChanged();
}

void FolderAdd::searchDone(unsigned generation, const QString& folder,
                           const FolderScanResult& result) {
    worker_.join();
    searching_ = false;
    if (generation != generation_) {
        // Cancelled; an add that came meanwhile waits for this moment.
        if (phase_ == Phase::Searching)
            startNextSearch();
        return;
    }
    summary_.unreadableFolders += result.unreadableFolders;
    summary_.notUtf8Files += int(result.notUtf8Files.size());
    files_ = result.files;
    root_ = folder;
    next_ = 0;
    phase_ = Phase::Adding;
    Q_EMIT progressChanged();
    slices_->start();
}

void FolderAdd::addSlice() {
    QElapsedTimer slice;
    slice.start();
    // The slice's files go into the list in one insertion: a view then lays out once a slice.
    std::vector<TInputFile> entries;
    while (next_ < files_.size() && slice.elapsed() < kSliceMs) {
        const QString& file = files_.at(next_++);
        if (!list_.IsFileExists(file))
            entries.push_back(list_.readEntry(file, root_));
    }
    summary_.added += int(entries.size());
    list_.appendEntries(std::move(entries));
    Q_EMIT progressChanged();
    // Whoever heard that may have cancelled the add, or cancelled it and started another.
    if (phase_ != Phase::Adding || next_ < files_.size())
        return;
    slices_->stop();
    files_.clear();
    next_ = 0;
    startNextSearch();
}

void FolderAdd::finish() {
    phase_ = Phase::Idle;
    Q_EMIT finished();
}
