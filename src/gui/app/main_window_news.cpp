// While a news page loads, the status bar says so. A conversion's progress window is its run's
// alone: a page load never shows, hides or changes it.
#include "gui/app/main_window.h"

#include "core/i18n/lang_texts.h"
#include "core/i18n/text_keys.h"

#include <QLabel>

#include <algorithm>

using i18n::TextKey;

void MainWindow::UpdateVersionStartLoadNews() {
    // A page asked for while another loads ends before it; the word stays until the last ends.
    ++FNewsLoads;
    showNewsLoading();
}

void MainWindow::UpdateVersionFinishLoadNews() {
    FNewsLoads = std::max(0, FNewsLoads - 1);
    showNewsLoading();
}

void MainWindow::showNewsLoading() {
    labNewsLoading->setVisible(FNewsLoads > 0);
    labNewsLoading->setText(i18n::text(TextKey::LoadingNews));
    labNewsLoading->setAccessibleName(i18n::text(TextKey::NewsTitle));
}
