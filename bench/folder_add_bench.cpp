// Adds a folder to the window's list with Add Folder's own path (the search on its worker
// thread, the files added in slices from the event loop), offscreen. Prints the files listed,
// the time from the command to the last file listed, and the longest time the event loop went
// without a turn meanwhile, which bounds how long the window could go without a repaint.
//
// Usage: quenby-folder-add-bench LANG_DIR FOLDER
#include "app/folder_add.h"
#include "app/main_window.h"
#include "conversion/input_list.h"
#include "i18n/lang_texts.h"
#include "i18n/language_file.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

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
    Tfm window(services);
    window.show();
    QCoreApplication::processEvents();

    QElapsedTimer clock;
    qint64 lastTurn = 0;
    qint64 longestGap = 0;
    QTimer turns;
    turns.setInterval(5);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestGap = std::max(longestGap, now - lastTurn);
        lastTurn = now;
    });
    QEventLoop done;
    QObject::connect(window.FFolderAdd, &FolderAdd::finished, &done, &QEventLoop::quit);
    clock.start();
    turns.start();
    window.addFolders({arguments.at(1)});
    done.exec();
    const qint64 elapsedMs = clock.elapsed();
    turns.stop();

    std::printf("files=%d add_ms=%lld longest_gap_ms=%lld\n", window.FInputList->count(),
                static_cast<long long>(elapsedMs), static_cast<long long>(longestGap));
    return window.FInputList->count() > 0 ? 0 : 1;
}
