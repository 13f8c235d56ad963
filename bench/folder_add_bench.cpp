// Adds a folder to the window's list with Add Folder's own path (the search on its worker
// thread, the files added in slices from the event loop), offscreen. Prints the files listed,
// the time from the command to the last file listed, and the longest time the event loop went
// without a turn meanwhile, which bounds how long the window could go without a repaint.
//
// Usage: quenby-folder-add-bench LANG_DIR FOLDER
#include "core/i18n/lang_texts.h"
#include "core/i18n/language_file.h"
#include "core/list/input_list.h"
#include "event_loop_watch.h"
#include "gui/app/folder_add.h"
#include "gui/app/main_window.h"

#include <QApplication>
#include <QEventLoop>

#include <algorithm>
#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: quenby-folder-add-bench LANG_DIR FOLDER\n");
        return 2;
    }
    i18n::loadLanguageFile(arguments.at(0) + u'/', QStringLiteral("English"), i18n::langTexts());

    TfmServices services = TfmServices::standard();
    services.message = [](QMessageBox::Icon, const QString&, const QString&) {};
    services.execDialog = [](QDialog&) { return int(QDialog::Rejected); };
    services.openUrl = [](const QUrl&) {};
    MainWindow window(services);
    window.show();
    QCoreApplication::processEvents();

    EventLoopWatch watch;
    QEventLoop done;
    QObject::connect(window.findChild<FolderAdd*>(), &FolderAdd::finished, &done,
                     &QEventLoop::quit);
    watch.start();
    window.addFolders({arguments.at(1)});
    done.exec();
    const qint64 elapsedMs = watch.stop() / 1000000;

    const int listed = window.inputList().count();
    std::printf("files=%d add_ms=%lld longest_gap_ms=%lld\n", listed,
                static_cast<long long>(elapsedMs), static_cast<long long>(watch.longestGapMs()));
    return listed > 0 ? 0 : 1;
}
