/*
 * Gives the window its options dialog and its preview player, and lets the player reach the
 * window's list, focused entry and message box through callbacks.
 */
#include "gui/app/window_parts.h"

#include "core/list/input_list.h"
#include "gui/app/main_window.h"
#include "gui/options/options_dialog.h"
#include "gui/preview/preview_player.h"

void attachOptionsAndPreview(MainWindow& window) {
    auto* options = new TfmOptions(&window);
    window.setOptionsDialog(options);
    QObject::connect(&window, &MainWindow::languageApplied, options, &TfmOptions::applyLanguage);

    PreviewServices services;
    // The callbacks hold the window by reference and read it at each call, so none may run after
    // the window is gone.
    services.entryCount = [&window] { return window.inputList().count(); };
    services.focusedEntry = [&window] { return window.focusedEntry(); };
    services.fileName = [&window](int row) { return window.inputList().entry(row).FileName; };
    services.message = [&window](QMessageBox::Icon icon, const QString& text) {
        window.showMessage(icon, text);
    };
    window.setPreviewPlayer(
        new PreviewPlayer(window.previewControls(), std::move(services), &window));
}
