#pragma once

// The main window's conversion run: Convert (which also stops a run), the list converted on
// worker threads (conversion/engine/list_conversion.h), the run's own progress window with
// Pause, Resume, Stop and Minimize around it (it follows the main window to the task bar and
// back), the result at its end (run_result.h), auto clear, and the window's closing while a run
// goes. The GUI thread only reacts to the workers' reports: it never waits for them and never
// pumps events itself.

#include "core/config/program_options.h"
#include "core/conversion/engine/list_conversion.h"
#include "core/list/output_path.h"
#include "gui/conversion/run_result.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>

#include <functional>
#include <memory>

class InputList;
class OutputChoice;
class EntryPreparation;
class QWidget;
class TProgressBarManager;
struct FileConversionResult;

enum class RunState {
    Idle,     // no run; Convert starts one
    Running,  // from Convert until the workers have ended
    Stopping, // stopped: the workers end their files, the progress window is gone
};

class ConversionRun : public QObject {
    Q_OBJECT
public:
    // What a run works with. The options are read as the run starts and as each file starts.
    struct Parts {
        InputList& list;
        OutputChoice& output;
        std::function<options::ProgramOptions()> options;
        // Hears the result of each run that was not ended by a close (the finish dialog).
        RunResultView& finish;
        // Shows an error in a message box.
        std::function<void(const QString& text)> showError;
        // Read as each file starts: the window learns it at its start-up.
        const QString& makerUrl; // written into each MP3's tag
    };

    // `window` is the main window: the run's progress window goes to the task bar and comes
    // back with it.
    ConversionRun(Parts parts, QWidget* window);
    ~ConversionRun() override;

    // Starts a run of the list, or stops the one going.
    void btnConvertClick();
    // For the window's close query: true when no run goes. Otherwise the run is stopped and
    // closeWhenEnded() follows once its workers have ended (within one block of audio).
    bool stopForClose();
    // The run's progress window, caption and status in the current language (after a switch).
    void applyLanguage();

    bool idle() const { return FState == RunState::Idle; }
    // The row of the first entry converting now, -1 for none.
    int currentNode() const { return FCurrentNode; }

    // The run under way, or none.
    ListConversion* conversion() const { return FList.get(); }

Q_SIGNALS:
    // A run begins (before the progress window shows) or has ended (before the finish dialog).
    void runningChanged(bool running);
    // A file of the run was converted.
    void fileConverted();
    // An entry of the list began to convert.
    void entryStarted(int row);
    // The close that stopped the run may go on now.
    void closeWhenEnded();
    // The run ended and the window is idle again (after the finish dialog).
    void finished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ConvertFiles();
    void showRunStatus();
    void CloseProgress();
    // What the run's entries are prepared with, as the options and the output choice are now.
    RunOptions runOptions() const;
    // Hands the run the output folder chosen now.
    void followOutputFolder();
    void fileStarted(int row);
    void fileFinished(int row, const FileConversionResult& result);
    void progressChanged();
    void runFinished();
    void stop();
    void reportResult(int failures, int skipped);
    // The main window went to the task bar or came back from it.
    void windowStateChanged(bool minimized);
    void updateCurrent();

    Parts FParts;
    QWidget* FWindow;
    RunState FState = RunState::Idle;
    int FCurrentNode = -1;
    // The progress window of the run under way, made as it starts and gone as it ends.
    std::unique_ptr<TProgressBarManager> FProgress;
    std::unique_ptr<ListConversion> FList;
    // The run's one step from an entry to the engine: no two entries of a run share a
    // destination.
    std::unique_ptr<EntryPreparation> FPreparation;
    QTimer FProgressTimer; // the bar's next update
    // The names of the files converting now and the output format, for the status line.
    QVariantList FRunStatusValues;
    // The files of this run that failed or were converted with warnings, for the finish dialog.
    QList<RunResult::Detail> FDetails;
    int FStopped = 0;      // files of this run that a stop ended
    bool FClosing = false; // the window's close stopped the run
};
