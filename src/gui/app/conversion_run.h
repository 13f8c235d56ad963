#pragma once

// The main window's conversion run: Convert (which also stops a run), the list converted on
// worker threads (conversion/engine/list_conversion.h), the progress window with Pause, Resume,
// Stop and Minimize around it, the finish dialog at its end, auto clear, and the window's
// closing while a run goes. The GUI thread only reacts to the workers' reports: it never waits
// for them and never pumps events itself.

#include "conversion/finish_dialog.h"

#include "conversion/output_path.h"
#include "conversion/program_options.h"

#include <QList>

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>

#include <memory>

class ListConversion;
class Tfm;
struct FileConversionRequest;
struct FileConversionResult;
struct TInputFile;

class ConversionRun : public QObject {
    Q_OBJECT
public:
    explicit ConversionRun(Tfm& window);
    ~ConversionRun() override;

    // Starts a run of the list, or stops the one going.
    void btnConvertClick();
    // For the window's close query: true when no run goes. Otherwise the run is stopped and
    // the window is closed again once its workers have ended (within one block of audio).
    bool stopForClose();
    // The run's progress caption and status, in the current language (after a switch too).
    void showRunStatus();

    bool FIdle = true;
    bool FConverting = false;
    qint32 FFileIndex = 0; // entries the run is done with
    int FCurrentNode = -1; // row of the first entry converting now, -1 for none

    // The run under way, or none.
    ListConversion* conversion() const { return FList.get(); }

Q_SIGNALS:
    // An entry of the list began to convert.
    void entryStarted(int row);
    // The run ended and the window is idle again (after the finish dialog).
    void finished();

private:
    // The options as they are now: the run reads them when it starts and as each file starts.
    options::ProgramOptions currentOptions() const;
    void ConvertFiles();
    void CloseProgress();
    bool prepare(const TInputFile& entry, FileConversionRequest& request);
    // Hands the run the output folder chosen now.
    void followOutputFolder();
    OutputFormat outputFormat() const;
    void fileStarted(int row);
    void fileFinished(int row, const FileConversionResult& result);
    void progressChanged();
    void runFinished();
    void stop();
    void showFinishDialog(int failures);
    void updateCurrent();

    Tfm& w;
    std::unique_ptr<ListConversion> FList;
    QTimer FProgressTimer; // the bar's next update
    // The names of the files converting now and the output format, for the status line.
    QVariantList FRunStatusValues;
    // The files of this run that failed or were converted with warnings, for the finish dialog.
    QList<TfmResult::Detail> FDetails;
    bool FClosing = false;
    bool FStopped = false;
};
