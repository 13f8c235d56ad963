#pragma once

// The check-new-version window: the result of the last version check, the check button, the
// check period and the way to the program's web page and download page. It shows the state of
// one update component and never talks to the server itself.

#include "update/update_check_scheduler.h"

#include <QPointer>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QTextEdit;

namespace update::ui {

class TfmCheckNewVersion : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDesignedWidth = 697;
    static constexpr int kDesignedHeight = 687;

    explicit TfmCheckNewVersion(QWidget* parent = nullptr);

    // Shows the window for this component (not modal).
    void BindComponent(UpdateCheckScheduler* component);
    void RefreshView();
    // Captions from the component's texts; RefreshView runs it too.
    void applyLanguage();
    UpdateCheckScheduler* component() const { return FComponent; }

    QLabel* lblProgramName = nullptr;
    QLabel* lblProgramNameValue = nullptr;
    QLabel* lblInstalledVersion = nullptr;
    QLabel* lblInstalledVersionValue = nullptr;
    QLabel* lblLatestVersion = nullptr;
    QLabel* lblLatestVersionValue = nullptr;
    QLabel* lblErrorText = nullptr;
    QLabel* lblReasonsForUpdating = nullptr;
    QTextEdit* memReasonsForUpdating = nullptr;
    QLabel* lblProgramsHistory = nullptr;
    QTextEdit* memProgramHistory = nullptr;
    QWidget* pnlCheckNewVersion = nullptr;
    QPushButton* btnCheckNewVersion = nullptr;
    QLabel* lblCheckForNewVersion = nullptr;
    QComboBox* cbCheckForNewVersion = nullptr;
    QLabel* lblLastChecked = nullptr;
    QLabel* lblLastCheckedValue = nullptr;
    QPushButton* btnVisitWebSite = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnDownloadNewVersion = nullptr;

public Q_SLOTS:
    void btnCheckNewVersionClick();
    void cbCheckForNewVersionChange();
    void btnVisitWebSiteClick();
    void btnDownloadNewVersionClick();
    void btnOKClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void fillPeriods();
    void showState();
    void layoutBoxes();
    void openAddress(const QString& address);

    QPointer<UpdateCheckScheduler> FComponent;
    bool FPlaced = false;
};

// The one check dialog of the process, created on first use.
CheckDialogHost& checkDialogHost();
// The dialog once it exists; none before the first use.
TfmCheckNewVersion* checkDialog();

} // namespace update::ui
