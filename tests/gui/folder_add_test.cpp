// Whole folders in the window: Add Folder, a dropped folder and a folder on the command line,
// on real folder trees with real audio files.

#include "core/i18n/lang_texts.h"
#include "core/list/input_list.h"
#include "find_child.h"
#include "gui/app/folder_add.h"
#include "gui/app/main_window.h"
#include "screenshots.h"

#include "ordinary_user.h"
#include "test_home.h"

#include <QAccessible>
#include <QAction>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString fixture(const QString& name) {
    return QDir(qEnvironmentVariable("QUENBY_FIXTURES")).filePath(name);
}

QString shippedLanguageFolder() {
    return qEnvironmentVariable("QUENBY_SOURCE_DIR") + QStringLiteral("/lang/");
}

// Copies a fixture to `path`, making the folders on its way.
bool place(const QString& from, const QString& path) {
    return QDir().mkpath(QFileInfo(path).path()) && QFile::copy(fixture(from), path);
}

QStringList listedRelativeTo(const MainWindow& window, const QString& root) {
    QStringList names;
    for (int row = 0; row < window.inputList().count(); ++row)
        names << QDir(root).relativeFilePath(window.inputList().entry(row).FileName);
    return names;
}

} // namespace

class FolderAddTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> home_;
    std::unique_ptr<QTemporaryDir> data_;
    std::function<int(QDialog&)> answerDialog_;

    std::unique_ptr<MainWindow> makeWindow(const QStringList& arguments = {}) {
        TfmServices s = TfmServices::standard();
        s.message = [](QMessageBox::Icon, const QString&, const QString&) {};
        s.openUrl = [](const QUrl&) {};
        s.programFolder = data_->path() + u'/';
        s.arguments = arguments;
        s.execDialog = [this](QDialog& dialog) {
            return answerDialog_ ? answerDialog_(dialog) : int(QDialog::Rejected);
        };
        auto window = std::make_unique<MainWindow>(s);
        for (const char* name : {"English.lng", "German.lng"})
            QFile::copy(shippedLanguageFolder() + name, data_->filePath(name));
        window->SetLanguage(QStringLiteral("English"));
        return window;
    }

    static bool waitForIdle(const MainWindow& window) {
        return QTest::qWaitFor([&] { return !child<FolderAdd>(window)->isRunning(); }, 20000);
    }

private Q_SLOTS:
    void init() {
        home_ = std::make_unique<TestHome>();
        data_ = std::make_unique<QTemporaryDir>();
        QVERIFY(home_->isValid() && data_->isValid());
        answerDialog_ = nullptr;
        i18n::langTexts().clear();
    }

    void cleanup() {
        i18n::langTexts().clear();
        data_.reset();
        home_.reset();
    }

    void addFolderListsInputFilesInNaturalOrderPastLoopsAndLockedFolders() {
        QTemporaryDir dir;
        const QString root = dir.filePath("Music");
        QStringList want;
        for (int n = 12; n >= 1; --n)
            QVERIFY(place(n == 7 ? "alac16.m4a" : "mono_22050.m4a",
                          root + QStringLiteral("/Album/Track %1.m4a").arg(n)));
        for (int n = 1; n <= 12; ++n)
            want << QStringLiteral("Album/Track %1.m4a").arg(n);
        QVERIFY(place("stereo_48000.m4a", root + "/Extras/Book.M4B"));
        QVERIFY(place("raw_stereo_44100.aac", root + "/Extras/radio.Aac"));
        QVERIFY(place("cover2.jpg", root + "/Extras/cover.jpg"));
        want << "Extras/Book.M4B"
             << "Extras/radio.Aac";
        // A link back to the top, which must not make the add go round for ever.
        QVERIFY(QFile::link(root, root + "/Album/Loop"));
        // A folder nobody may read. The add runs as an ordinary user (below), who may enter the
        // scratch folder.
        QVERIFY(place("mono_22050.m4a", root + "/Locked/hidden.m4a"));
        QVERIFY(chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        QVERIFY(chmod(QFile::encodeName(root + "/Locked").constData(), 0) == 0);
        auto unlock =
            qScopeGuard([&] { chmod(QFile::encodeName(root + "/Locked").constData(), 0755); });

        auto window = makeWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // A file listed before keeps its place and is not listed twice.
        QCOMPARE(window->addChosenFiles({root + "/Album/Track 3.m4a"}), 1);

        QStringList shown;
        connect(child<FolderAdd>(*window), &FolderAdd::progressChanged, this,
                [&] { shown << child<QLabel>(*window, "labFolderAdd")->text(); });
        answerDialog_ = [&](QDialog& dialog) {
            auto* browser = qobject_cast<QFileDialog*>(&dialog);
            if (!browser || browser->fileMode() != QFileDialog::Directory)
                return int(QDialog::Rejected);
            QTimer::singleShot(0, browser, [browser, root] {
                browser->setDirectory(root);
                browser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->clear();
                QMetaObject::invokeMethod(browser, "accept");
            });
            return browser->exec();
        };
        auto user = std::make_unique<OrdinaryUser>();
        QVERIFY(user->active());
        child<QAction>(*window, "mnAddFolder")->trigger();
        // The add runs on while the window goes on: Cancel is offered meanwhile.
        QVERIFY(child<FolderAdd>(*window)->isRunning());
        QVERIFY(child<QToolButton>(*window, "btnCancelFolderAdd")->isVisible());
        QVERIFY(child<QAction>(*window, "actCancelFolderAdd")->isEnabled());
        QVERIFY(waitForIdle(*window));

        want.removeOne("Album/Track 3.m4a");
        want.prepend("Album/Track 3.m4a");
        QCOMPARE(listedRelativeTo(*window, root), want);
        QCOMPARE(window->inputList().entry(6).Title, QStringLiteral("Lossless 16")); // tags read
        const int added = int(want.size()) - 1;
        QVERIFY2(shown.contains(QStringLiteral("Adding files: %1 of %2").arg(0).arg(added + 1)),
                 qPrintable(shown.join(u'\n')));
        const QString skipped = QStringLiteral(" 1 folder(s) could not be read and were skipped.");
        QCOMPARE(child<QLabel>(*window, "labFolderAdd")->text(),
                 QStringLiteral("%1 file(s) added from the folder.").arg(added) + skipped);
        QVERIFY(child<QLabel>(*window, "labFolderAdd")->isVisible());
        QVERIFY(!child<QToolButton>(*window, "btnCancelFolderAdd")->isVisible());
        QVERIFY(!child<QAction>(*window, "actCancelFolderAdd")->isEnabled());

        // The same folder again adds nothing; a cancelled dialog starts nothing.
        window->addFolders({root});
        QVERIFY(waitForIdle(*window));
        QCOMPARE(child<QLabel>(*window, "labFolderAdd")->text(),
                 QStringLiteral("0 file(s) added from the folder.") + skipped);
        user.reset();
        answerDialog_ = [](QDialog&) { return int(QDialog::Rejected); };
        window->btnAddFolderClick();
        QVERIFY(!child<FolderAdd>(*window)->isRunning());
        QCOMPARE(window->inputList().count(), added + 1);
    }

    void droppedAndCommandLineFoldersAreAddedLikeAddFolder() {
        QTemporaryDir dir;
        for (const char* name : {"Album/10 Ten.m4a", "Album/9 Nine.MP4", "Album/notes.txt"})
            QVERIFY(
                place(QString::fromLatin1(name).endsWith(".txt") ? "cover2.jpg" : "mono_22050.m4a",
                      dir.filePath(name)));
        QVERIFY(place("alac16.m4a", dir.filePath("single.m4a")));

        auto window = makeWindow();
        // The dropped file at once, the folder's files after it once they are found.
        QCOMPARE(window->WMDropFiles({QUrl::fromLocalFile(dir.filePath("Album")),
                                      QUrl::fromLocalFile(dir.filePath("single.m4a"))}),
                 1);
        QVERIFY(waitForIdle(*window));
        QCOMPARE(listedRelativeTo(*window, dir.path()),
                 (QStringList{"single.m4a", "Album/9 Nine.MP4", "Album/10 Ten.m4a"}));
        window.reset();

        // "quenby FOLDER", as a file manager's "Open with" passes a folder.
        auto opened = makeWindow({dir.filePath("Album")});
        opened->show();
        QTRY_COMPARE(listedRelativeTo(*opened, dir.path()),
                     (QStringList{"Album/9 Nine.MP4", "Album/10 Ten.m4a"}));
    }

    // A Latin-1 name from an old archive cannot be opened through the window's paths: it is not
    // listed under a garbled name, and the add says how many it left out.
    void filesWhoseNamesAreNotUtf8AreLeftOutAndCounted() {
        QTemporaryDir dir;
        QVERIFY(place("mono_22050.m4a", dir.filePath("Album/01 Good.m4a")));
        const QByteArray latin1 = QFile::encodeName(dir.filePath("Album")) + "/02 Caf\xe9.m4a";
        QVERIFY(place("mono_22050.m4a", dir.filePath("copy.m4a")));
        QVERIFY(::rename(QFile::encodeName(dir.filePath("copy.m4a")).constData(),
                         latin1.constData()) == 0);
        auto removeLatin1 = qScopeGuard([&] { ::unlink(latin1.constData()); });

        auto window = makeWindow();
        window->addFolders({dir.filePath("Album")});
        QVERIFY(waitForIdle(*window));
        QCOMPARE(listedRelativeTo(*window, dir.path()), QStringList{"Album/01 Good.m4a"});
        QCOMPARE(child<QLabel>(*window, "labFolderAdd")->text(),
                 QStringLiteral("1 file(s) added from the folder. 1 file(s) were not added: their "
                                "names are not valid UTF-8 (rename them to convert them)."));
    }

    void escapeCancelsAnAddAndTheNextAddStillWorks() {
        QTemporaryDir dir;
        for (int n = 1; n <= 3; ++n)
            QVERIFY(place("mono_22050.m4a", dir.filePath(QStringLiteral("A/%1.m4a").arg(n))));
        auto window = makeWindow();
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        window->addFolders({dir.filePath("A")});
        QVERIFY(child<QToolButton>(*window, "btnCancelFolderAdd")->isVisible());
        // The cancel button is named for screen readers and tells its key.
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(
            child<QToolButton>(*window, "btnCancelFolderAdd"));
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Cancel"));
        QVERIFY(child<QToolButton>(*window, "btnCancelFolderAdd")
                    ->toolTip()
                    .contains(QStringLiteral("Esc")));
        QVERIFY(!QAccessible::queryAccessibleInterface(child<QToolButton>(*window, "btnAddFolder"))
                     ->text(QAccessible::Name)
                     .isEmpty());

        // Esc before the search has reported back: nothing is added.
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QVERIFY(!child<FolderAdd>(*window)->isRunning());
        QVERIFY(child<FolderAdd>(*window)->summary().cancelled);
        QCOMPARE(
            child<QLabel>(*window, "labFolderAdd")->text(),
            QStringLiteral("Adding the folder was cancelled. 0 file(s) added from the folder."));
        QVERIFY(!child<QToolButton>(*window, "btnCancelFolderAdd")->isVisible());

        // An add right after the cancel, while the cancelled search may still be ending, runs.
        window->addFolders({dir.filePath("A")});
        QVERIFY(waitForIdle(*window));
        QCOMPARE(window->inputList().count(), 3);
        QVERIFY(!child<FolderAdd>(*window)->summary().cancelled);

        // The status bar's Cancel while files are being added keeps the ones added so far. It is
        // pressed as soon as the first files are listed, so there are always more to come.
        window->mnClearListClick();
        constexpr int kFiles = 2000;
        for (int n = 4; n <= kFiles; ++n)
            QVERIFY(QFile::link(dir.filePath("A/1.m4a"),
                                dir.filePath(QStringLiteral("A/%1.m4a").arg(n))));
        QSignalSpy finished(child<FolderAdd>(*window), &FolderAdd::finished);
        int listedAtCancel = -1;
        connect(child<FolderAdd>(*window), &FolderAdd::progressChanged, this, [&] {
            if (listedAtCancel < 0 && child<FolderAdd>(*window)->handled() > 0) {
                listedAtCancel = window->inputList().count();
                QTest::mouseClick(child<QToolButton>(*window, "btnCancelFolderAdd"),
                                  Qt::LeftButton);
            }
        });
        window->addFolders({dir.filePath("A")});
        QVERIFY(finished.wait(20000));
        QTest::qWait(100); // no second end, nor more files, after the cancel
        QCOMPARE(finished.count(), 1);
        QVERIFY(child<FolderAdd>(*window)->summary().cancelled);
        QVERIFY(listedAtCancel > 0 && listedAtCancel < kFiles);
        QCOMPARE(window->inputList().count(), listedAtCancel);
        QCOMPARE(child<FolderAdd>(*window)->summary().added, listedAtCancel);
    }

    // The list during a folder add, for the documentation: scripts/screenshots.sh runs this
    // under Xvfb, at the normal scale and at twice it.
    void screenshots() {
        if (screenshots::folder().isEmpty())
            QSKIP("QUENBY_SCREENSHOT_DIR is not set");
        const QString album = screenshots::sampleAlbum();
        QVERIFY(!album.isEmpty());
        // Many names for one small file, so the add lasts long enough to be seen.
        const QString first = album + QStringLiteral("/Chapter 1.m4b");
        QVERIFY(QFile::copy(fixture("aac_stereo_44100.m4a"), first));
        for (int n = 2; n <= 3000; ++n)
            QVERIFY(::link(QFile::encodeName(first).constData(),
                           QFile::encodeName(album + QStringLiteral("/Chapter %1.m4b").arg(n))
                               .constData()) == 0);

        auto window = makeWindow();
        child<QLineEdit>(*window, "edOutputFolder")->setText(QFileInfo(album).path());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        for (const auto& [language, name] :
             {std::pair{"English", "folder-add"}, std::pair{"German", "folder-add-de"}}) {
            QVERIFY(window->SetLanguage(QString::fromLatin1(language)));
            window->mnClearListClick();
            window->addFolders({QFileInfo(album).path()});
            QVERIFY(QTest::qWaitFor([&] { return child<FolderAdd>(*window)->handled() >= 100; },
                                    20000));
            QVERIFY(screenshots::save(*window, QString::fromLatin1(name), 0));
            child<FolderAdd>(*window)->cancel();
        }
        QDir(QFileInfo(album).path()).removeRecursively();
    }
};

QTEST_MAIN(FolderAddTest)
#include "folder_add_test.moc"
