#pragma once

// The dialog that ends a conversion run: where the files went, how many failed, a button that
// opens the output folder, and the switch for showing it again. The run hands it its result
// (run_result.h).
// Below them, closed until the user opens it, a details area lists the files that failed with
// their reasons and those converted with warnings.

#include "gui/conversion/run_result.h"

#include <QDialog>
#include <QList>
#include <QStringList>

#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QTextEdit;
class QPushButton;
class QUrl;

class FinishDialog : public QDialog, public RunResultView {
    Q_OBJECT
public:
    explicit FinishDialog(QWidget* parent = nullptr);

    QGroupBox* gbResult = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* labCaption = nullptr;
    QLabel* labMessage = nullptr;
    QCheckBox* cbShowMessage = nullptr;
    QPushButton* btnOpenFolder = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnOpenFile = nullptr;
    // Opens and closes the details; shown only when there is something to list. It takes the
    // place of Open File, which the run's finish message does not show.
    QPushButton* btnDetails = nullptr;
    QTextEdit* memDetails = nullptr;

    using Detail = RunResult::Detail;
    // What the details list, in list order; none hides the button. The details start closed.
    void setDetails(const QList<Detail>& details);

    // Fills the dialog in for the end of a run: where the outputs went, the counts of the files
    // that failed, were skipped and were stopped, one a line below, and the details.
    void setRunResult(const RunResult& result);
    // The run's report: filled in, and when `show` shown with the check box ticked (the option
    // is on, or it would not show), so that OK never writes back a stale state.
    void showRunResult(const RunResult& result, bool show) override;
    void setDetailsOpen(bool open);
    bool detailsOpen() const;

    // OK was pressed: the finish-message option takes the check box's state.
    std::function<void(bool show)> onShowMessageConfirmed;
    // The folder Open Folder opens, and how it is handed to the desktop.
    std::function<QString()> folderToOpen;
    std::function<void(const QUrl& url)> openUrl;
    // How the run's report is shown modally; by default QDialog::exec.
    std::function<int(QDialog& dialog)> execDialog;

    // (Re)sets the window caption and control texts from the text table.
    void applyLanguage();

    void btnOKClick();
    void btnOpenFolderClick();

private:
    void fillDetails();
    // Makes room for a message longer than the result's box holds.
    void fitMessage();

    QList<Detail> details_;
    int grownBy_ = 0; // pixels the result's box has grown for a long message
};
