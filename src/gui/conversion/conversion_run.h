#pragma once

// The main window's conversion run: Convert (which also stops a run), the list converted on
// worker threads (conversion/engine/list_conversion.h), the progress window with Pause, Resume,
// Stop and Minimize around it, the finish dialog at its end, auto clear, and the window's
// closing while a run goes. The GUI thread only reacts to the workers' reports: it never waits
// for them and never pumps events itself.

#include "core/config/program_options.h"
#include "core/conversion/engine/list_conversion.h"
#include "core/list/output_path.h"
#include "gui/conversion/finish_dialog.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>

#include <functional>
#include <memory>

class InputList;
class OutputChoice;
class RunDestinations;
class QDialog;
struct FileConversionRequest;
struct FileConversionResult;
struct TInputFile;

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
        FinishDialog& finish;
        // Shows the finish dialog modally.
        std::function<int(QDialog& dialog)> execDialog;
        // Shows an error in a message box.
        std::function<void(const QString& text)> showError;
        // Read as each file starts: the window learns them at its start-up.
        const QString& makerUrl;   // written into each MP3's tag
        const QString& tempFolder; // where cover pictures wait on their way into a tag
    };

    ConversionRun(Parts parts, QObject* parent);
    ~ConversionRun() override;

    // Starts a run of the list, or stops the one going.
    void btnConvertClick();
    // For the window's close query: true when no run goes. Otherwise the run is stopped and
    // closeWhenEnded() follows once its workers have ended (within one block of audio).
    bool stopForClose();
    // The run's progress caption and status, in the current language (after a switch too).
    void showRunStatus();

    RunState FState = RunState::Idle;
    bool idle() const { return FState == RunState::Idle; }
    int FCurrentNode = -1; // row of the first entry converting now, -1 for none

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

private:
    void ConvertFiles();
    void CloseProgress();
    // Where the entry's output goes (the folder tree, names from the tags, an output from
    // before), and its request; an entry skipped or failing before it starts is settled here.
    ListConversion::Prepared prepare(const TInputFile& entry, FileConversionRequest& request,
                                     FileConversionResult& known);
    // The destination rule as these options and the output choice give it now.
    DestinationOptions destinationOptions(const options::ProgramOptions& options) const;
    // Hands the run the output folder chosen now.
    void followOutputFolder();
    void fileStarted(int row);
    void fileFinished(int row, const FileConversionResult& result);
    void progressChanged();
    void runFinished();
    void stop();
    void showFinishDialog(int failures, int skipped);
    void updateCurrent();

    Parts FParts;
    std::unique_ptr<ListConversion> FList;
    // The destinations given out in this run: no two entries of a run share one.
    std::unique_ptr<RunDestinations> FDestinations;
    QTimer FProgressTimer; // the bar's next update
    // The names of the files converting now and the output format, for the status line.
    QVariantList FRunStatusValues;
    // The files of this run that failed or were converted with warnings, for the finish dialog.
    QList<FinishDialog::Detail> FDetails;
    bool FClosing = false; // the window's close stopped the run
};
