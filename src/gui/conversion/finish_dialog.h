#pragma once

// The dialog that ends a conversion run: where the files went, how many failed, a button that
// opens the output folder, and the switch for showing it again. The run fills in its texts.

#include <QDialog>

#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QUrl;

class TfmResult : public QDialog {
    Q_OBJECT
public:
    explicit TfmResult(QWidget* parent = nullptr);

    QGroupBox* gbResult = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* labCaption = nullptr;
    QLabel* labMessage = nullptr;
    QCheckBox* cbShowMessage = nullptr;
    QPushButton* btnOpenFolder = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnOpenFile = nullptr;

    // OK was pressed: the finish-message option takes the check box's state.
    std::function<void(bool show)> onShowMessageConfirmed;
    // The folder Open Folder opens, and how it is handed to the desktop.
    std::function<QString()> folderToOpen;
    std::function<void(const QUrl& url)> openUrl;

    // (Re)sets the window caption and control texts from the text table.
    void applyLanguage();

    void btnOKClick();
    void btnOpenFolderClick();
};
