// Converts the files named on the command line to MP3 with the window's own run (Convert on the
// main window, the progress window, the list's statuses), offscreen, into the folder given,
// with the option "Files converted at once" as given (0 Auto). Prints the run's wall time and
// the longest time the event loop went without a turn, which bounds how long the windows could
// go without a repaint.
#include "core/i18n/lang_texts.h"
#include "core/i18n/language_file.h"
#include "core/list/input_list.h"
#include "event_loop_watch.h"
#include "gui/app/main_window.h"
#include "gui/conversion/conversion_run.h"
#include "gui/conversion/output_choice.h"
#include "gui/options/options_dialog.h"
#include "unattended_window.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>

#include <algorithm>
#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: quenby-gui-run-bench LANG_DIR OUTPUT_DIR AT_ONCE FILE...\n");
        return 2;
    }
    i18n::loadLanguageFile(arguments.at(0) + u'/', QStringLiteral("English"), i18n::langTexts());

    MainWindow window(unattendedServices());
    auto* options = new TfmOptions(&window);
    window.setOptionsDialog(options);
    QComboBox& atOnce = *options->cbFilesAtOnce;
    atOnce.setCurrentIndex(atOnce.findData(arguments.at(2).toInt()));
    if (atOnce.currentIndex() < 0) {
        std::fprintf(stderr, "files at once: 0 (Auto) or 1 to the cores\n");
        return 2;
    }
    window.addChosenFiles(arguments.mid(3));
    OutputChoice& output = window.outputChoice();
    output.findChild<QComboBox*>(QStringLiteral("cbOutputFormat"))
        ->setCurrentIndex(1); // MP3, 44.1 kHz stereo 128 kbit/s by default
    window.setOutputFolderIndex(1);
    output.findChild<QLineEdit*>(QStringLiteral("edOutputFolder"))->setText(arguments.at(1));
    auto* conversion = window.findChild<ConversionRun*>();
    window.show();
    QCoreApplication::processEvents();

    EventLoopWatch watch;
    QEventLoop run;
    QObject::connect(conversion, &ConversionRun::finished, &run, &QEventLoop::quit);
    watch.start();
    window.btnConvertClick();
    if (!conversion->idle())
        run.exec();
    const double seconds = watch.stop() / 1e9;

    const InputList& list = window.inputList();
    for (int row = 0; row < list.count(); ++row) {
        if (list.entry(row).Status != EntryStatus::Converted) {
            std::fprintf(stderr, "entry %d was not converted\n", row);
            return 1;
        }
    }
    std::printf("%.3f %lld\n", seconds, static_cast<long long>(watch.longestGapMs()));
    return 0;
}
