// A library converted from the window, as a user does it: Add Folder of the library, "Specify
// folder" OUTPUT_DIR, WAV, the chosen answer to an existing output, Convert, until the run has
// ended; offscreen, with the program's own options dialog. Prints the time from Add Folder to
// the end of the run, the entries converted and skipped, the longest time the event loop went
// without a turn meanwhile, and the time the adding took of it.
//
// Usage: quenby-library-run-bench LANG_DIR FOLDER OUTPUT_DIR replace|skip|keep-both
#include "core/i18n/lang_texts.h"
#include "core/i18n/language_file.h"
#include "core/list/destinations.h"
#include "core/list/input_list.h"
#include "event_loop_watch.h"
#include "gui/app/folder_add.h"
#include "gui/app/main_window.h"
#include "gui/app/window_parts.h"
#include "gui/conversion/conversion_run.h"
#include "gui/options/options_dialog.h"
#include "unattended_window.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeView>

#include <cstdio>

namespace {

template <class Widget> Widget* named(QObject& owner, const char* name) {
    auto* found = owner.findChild<Widget*>(QLatin1String(name));
    if (!found)
        std::fprintf(stderr, "no control %s\n", name);
    return found;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const QStringList answers{"replace", "skip", "keep-both"};
    if (arguments.size() != 4 || !answers.contains(arguments.at(3))) {
        std::fprintf(stderr, "usage: quenby-library-run-bench LANG_DIR FOLDER OUTPUT_DIR "
                             "replace|skip|keep-both\n");
        return 2;
    }
    i18n::loadLanguageFile(arguments.at(0) + u'/', QStringLiteral("English"), i18n::langTexts());

    MainWindow window(unattendedServices());
    attachOptionsAndPreview(window);
    auto* options = window.findChild<TfmOptions*>();
    auto* existing = options ? named<QComboBox>(*options, "cbExistingOutput") : nullptr;
    auto* tree = named<QTreeView>(window, "tree");
    auto* folder = named<QLineEdit>(window, "edOutputFolder");
    auto* specify = named<QRadioButton>(window, "rbSpecifyFolder");
    auto* format = named<QComboBox>(window, "cbOutputFormat");
    auto* folderAdd = window.findChild<FolderAdd*>();
    auto* run = window.findChild<ConversionRun*>();
    if (!existing || !tree || !folder || !specify || !format || !folderAdd || !run)
        return 2;
    existing->setCurrentIndex(existing->findData(int(answers.indexOf(arguments.at(3)))));
    folder->setText(arguments.at(2));
    specify->click();
    format->setCurrentIndex(0); // WAV
    window.show();
    QCoreApplication::processEvents();

    EventLoopWatch watch;
    QEventLoop loop;
    QObject::connect(folderAdd, &FolderAdd::finished, &loop, &QEventLoop::quit);
    QObject::connect(run, &ConversionRun::finished, &loop, &QEventLoop::quit);
    watch.start();
    window.addFolders({arguments.at(1)});
    loop.exec();
    const double added = watch.elapsedNs() / 1e9;
    window.btnConvertClick();
    if (!run->idle())
        loop.exec();
    const double seconds = watch.stop() / 1e9;

    const auto& list = *qobject_cast<InputList*>(tree->model());
    int converted = 0, skipped = 0, other = 0;
    for (int row = 0; row < list.count(); ++row) {
        switch (list.entry(row).Status) {
        case EntryStatus::Converted:
            ++converted;
            break;
        case EntryStatus::Skipped:
            ++skipped;
            break;
        default:
            ++other;
        }
    }
    std::printf("%.3f %d %d %lld %.3f\n", seconds, converted, skipped,
                static_cast<long long>(watch.longestGapMs()), added);
    return other == 0 && list.count() > 0 ? 0 : 1;
}
