#include "gui/app/window_parts.h"

#include "core/list/input_list.h"
#include "gui/app/main_window.h"
#include "gui/conversion/output_choice.h"
#include "gui/options/options_dialog.h"
#include "gui/preview/preview_player.h"

#include <QTreeView>

void attachOptionsAndPreview(MainWindow& window) {
    auto* options = new TfmOptions(&window);
    window.fmOptions = options;
    window.openOptions = [options, &window](int outputFormatPage) {
        // The name pattern's example shows the first listed file's name.
        const InputList& list = *window.FInputList;
        options->setExample(list.count() > 0 ? std::optional(destinationSourceOf(list.entry(0)))
                                             : std::nullopt,
                            window.outputChoice().format());
        if (outputFormatPage >= 0)
            options->showFormatPage(outputFormatPage);
        options->exec();
    };
    QObject::connect(&window, &MainWindow::languageApplied, options, &TfmOptions::applyLanguage);

    PreviewServices services;
    services.entryCount = [&window] { return window.FInputList->count(); };
    services.focusedEntry = [&window] {
        const QModelIndex current = window.tree->currentIndex();
        return current.isValid() ? current.row() : -1;
    };
    services.fileName = [&window](int row) { return window.FInputList->entry(row).FileName; };
    services.message = [&window](QMessageBox::Icon icon, const QString& text) {
        window.showMessage(icon, text);
    };
    auto* preview = new PreviewPlayer(
        {window.PanelToolbar, window.tbPlay, window.labTime, window.actStopButton},
        std::move(services), &window);
    window.FPreview = preview;
    window.onPlay = [preview] { preview->btnPlayClick(); };
    window.onStop = [preview] { preview->btnStopClick(); };
}
