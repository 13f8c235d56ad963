#pragma once

// The dialog that ends a conversion run: where the files went, how many failed, a button that
// opens the output folder, and the switch for showing it again. The run fills in its texts.
// Below them, closed until the user opens it, a details area lists the files that failed with
// their reasons and those converted with warnings.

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

class FinishDialog : public QDialog {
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

    // A file of the run that failed (a reason) or was converted with warnings.
    struct Detail {
        QString fileName;
        QString reason;
        QStringList warnings;
    };
    // What the details list, in list order; none hides the button. The details start closed.
    void setDetails(const QList<Detail>& details);

    // Fills the dialog in for the end of a run: the outputs went beside their inputs (an empty
    // `folder`) or into `folder`, `failures` files failed, `skipped` were left alone because
    // their outputs exist, and the details list those that failed or were converted with
    // warnings.
    void setRunResult(const QString& folder, int failures, int skipped,
                      const QList<Detail>& details);
    void setDetailsOpen(bool open);
    bool detailsOpen() const;

    // OK was pressed: the finish-message option takes the check box's state.
    std::function<void(bool show)> onShowMessageConfirmed;
    // The folder Open Folder opens, and how it is handed to the desktop.
    std::function<QString()> folderToOpen;
    std::function<void(const QUrl& url)> openUrl;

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
