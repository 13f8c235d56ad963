#pragma once

#include "core/conversion/engine/conversion_settings.h"
#include "core/conversion/engine/entry_preparation.h"
#include "core/conversion/engine/file_converter.h"
#include "core/conversion/engine/run_control.h"
#include "core/conversion/engine/run_cursor.h"
#include "core/list/input_file.h"

#include <QObject>
#include <QPersistentModelIndex>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class ConversionEngine;
class InputList;

// Converts the entries of an input list that are not converted yet, in list order, several at
// once, while the user may change the list: an entry removed before it starts is skipped, the
// result of one removed while it converts is dropped, entries added meanwhile are converted too.
// Each file's request is made when it starts, so options changed during the run apply to the
// files started afterwards. Two entries with the same destination never convert at once: the
// later one waits for the earlier.
//
// Lives on the thread of the list (the GUI thread); the engine's workers report to it through
// queued signals, so the list is only ever touched on its own thread.
class ListConversion : public QObject {
    Q_OBJECT
public:
    // What becomes of an entry about to start.
    enum class Prepared {
        Convert, // the request is filled in; `known` may hold warnings known before the start
                 // (a numbered name), which come first among the file's warnings
        Settled, // no conversion: `known` is the entry's result (skipped because its output
                 // exists, or failed before anything was opened)
        Halt,    // the run cannot go on: no further file starts and halted() is emitted
        Wait,    // the entry's name was numbered for an entry still converting: it waits for that
                 // one to end (a failed file frees its name) and is prepared again then
    };
    // Fills in the request for an entry about to start. A request's segments may be
    // ConversionSettings::kAutoSegments: as many as the workers left idle give the file, since
    // fewer files are left to start than workers are free (quenby-cli's --segments auto).
    using Prepare = std::function<Prepared(const TInputFile& entry, FileConversionRequest& request,
                                           FileConversionResult& known)>;

    // The Prepare of a run whose entries go through `preparation`, with the options that
    // `options` gives as each entry starts. An entry numbered for one that `converting` says is
    // still converting waits for it (should that one fail, its name is this one's).
    static Prepare preparingWith(EntryPreparation& preparation, std::function<RunOptions()> options,
                                 std::function<bool(const QString& source)> converting);

    ListConversion(InputList& list, int workers, Prepare prepare, QObject* parent = nullptr);
    // Stops a run still going and waits for its workers.
    ~ListConversion() override;

    // The folder the outputs go to, checked by the engine before each entry is prepared: once
    // it cannot be entered, no further file starts, halted() is emitted and folderLost() is
    // true. None: beside each input. May change during the run.
    void setOutputFolder(const std::optional<QString>& folder);
    bool folderLost() const;

    void start();
    // Holds every worker before its next block of audio; no file starts while paused.
    void pause();
    void resume();
    bool paused() const { return control_.paused(); }
    // Ends the files in progress at their next block; finished() follows once every worker has.
    void stop();
    bool stopping() const { return stopping_; }
    bool running() const { return running_; }

    int workers() const { return workers_; }
    // The entry of `source` converts now.
    bool converting(const QString& source) const;
    // The rows of the entries converting now, in the order they started.
    QList<int> activeRows() const;
    // The run's progress in hundredths of a file: entries done or skipped count 100 each, those
    // converting their percent. The total grows and shrinks with the list.
    std::uint64_t position() const;
    std::uint64_t total() const;

    // Outcomes so far, removed entries included.
    int converted() const { return converted_; }
    int failed() const { return failed_; }
    int skipped() const { return skipped_; }

Q_SIGNALS:
    void fileStarted(int row);
    void progressChanged();
    // row is -1 when the entry was removed while it converted.
    void fileFinished(int row, const FileConversionResult& result);
    void halted();
    void finished();

private:
    struct Active {
        QPersistentModelIndex entry;
        QString destination;
        int percent = 0;
        QStringList warnings; // known before the start
        int workersTaken = 1; // the pieces its MP3 is encoded in at once
        QString source;
    };

    void dispatch();
    bool destinationBusy(const QString& destination) const;
    // The segments for the entry in `row`, about to start: the workers no active file's pieces
    // take, shared among the entries left to start, this one included.
    int segmentsFor(int row) const;
    void onFileProgress(int id, int percent);
    void onFileFinished(int id, const FileConversionResult& result);
    void onOutputFolderLost();
    // Sets the entry's result and counts it.
    void record(int row, const FileConversionResult& result);
    void endRun();

    InputList& list_;
    const int workers_;
    const Prepare prepare_;
    RunControl control_;
    RunCursor cursor_;
    std::unique_ptr<ConversionEngine> engine_;
    std::map<int, Active> active_;
    int nextId_ = 0;
    bool held_ = false; // the cursor's entry waits for an earlier one with its destination
    bool running_ = false;
    bool stopping_ = false;
    bool submissionsEnded_ = false;
    std::uint64_t done_ = 0; // entries done or skipped
    int converted_ = 0;
    int failed_ = 0;
    int skipped_ = 0;
};
