// The progress window while a news page loads: an endless bar with the news texts, and no Pause
// or Minimize, since a page load cannot wait or hide.
#include "gui/app/main_window.h"

#include "core/i18n/lang_texts.h"
#include "gui/conversion/conversion_run.h"
#include "gui/progress/progress_bar_manager.h"
#include "gui/progress/progress_form.h"

#include <QPushButton>

namespace {

void showRunButtons(TfmProgressForm& form, bool show) {
    form.btnPause->setVisible(show);
    form.btnStop->setEnabled(show);
    form.btnMinimize->setVisible(show);
}

} // namespace

void MainWindow::UpdateVersionStartLoadNews() {
    // A run's progress window stays the run's.
    if (FRun->FState != RunState::Idle)
        return;
    FNewsProgressShown = true;
    showRunButtons(*ProgressForm(), false);
    TProgressBarManager& progress = ProgressBarManager();
    progress.StartMarquee(true);
    progress.SetStatus(i18n::text(3728), i18n::text(3689));
}

void MainWindow::UpdateVersionFinishLoadNews() {
    if (!FNewsProgressShown)
        return;
    FNewsProgressShown = false;
    TProgressBarManager& progress = ProgressBarManager();
    progress.StopMarquee(true);
    if (progress.Form)
        showRunButtons(*progress.Form, true);
    FreeProgressForm();
}

void MainWindow::takeProgressFromNews() {
    // A run started while a page loads takes the window over with its own buttons; the load's
    // end then leaves it alone.
    if (!FNewsProgressShown)
        return;
    FNewsProgressShown = false;
    ProgressBarManager().StopMarquee(false);
    if (TfmProgressForm* form = ProgressBarManager().Form)
        showRunButtons(*form, true);
}
