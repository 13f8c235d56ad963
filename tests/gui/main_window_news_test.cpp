/*
 * Drives a real main window against a loopback HTTP server and checks how fetched news reaches the
 * menu, the news window, the status bar and the stored settings. Before each test the server is
 * loaded with a version reply naming a news list, the list and its pages, and the settings are
 * pointed at it; a window built afterwards therefore finds everything locally. Tests wait for the
 * update job to finish before they touch the menu. Two of them let a page answer late and sample
 * the screen from a timer while it loads, with a conversion running in both the paused and the
 * overlapping case.
 */
#include "core/i18n/lang_texts.h"
#include "core/list/input_list.h"
#include "core/platform/program_settings.h"
#include "core/platform/settings_store.h"
#include "find_child.h"
#include "gui/app/main_window.h"
#include "gui/conversion/conversion_run.h"
#include "gui/progress/progress_form.h"
#include "gui/update/news_browser.h"
#include "gui/update/news_window.h"
#include "gui/widgets/link_label.h"
#include "progress_window.h"
#include "screenshots.h"
#include "update/update_check_job.h"
#include "update/update_check_scheduler.h"

#include "loopback_server.h"
#include "run_once_when.h"
#include "test_home.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using platform::SettingsStore;

// The news in the main window: fetched with the start-up check, listed in the menu bar's Messages
// menu with the unread count, opened in the news window, in the language the window uses.
class MainWindowNewsTest : public QObject {
    Q_OBJECT

private:
    // Both are made anew by init() for each test, so settings, marks and served pages don't carry
    // over.
    std::unique_ptr<TestHome> home_;
    std::unique_ptr<testsupport::LoopbackServer> server_;

    // The message callback does nothing, so no message box can stop a test that nobody is
    // watching. Callers get a copy and may replace more callbacks, as the conversion tests do with
    // execDialog.
    TfmServices services() {
        TfmServices s = TfmServices::standard();
        s.message = [](QMessageBox::Icon, const QString&, const QString&) {};
        s.arguments.clear();
        s.programFolder = qEnvironmentVariable("QUENBY_SOURCE_DIR") + QStringLiteral("/lang/");
        return s;
    }

    // Needs a live server_, so init() creates the server before it builds any reply that contains
    // an address.
    std::string url(const std::string& path) const {
        return server_->url(QString::fromStdString(path)).toStdString();
    }

    // Headlines come in two languages but both addresses in English only. The id also picks the
    // page: item 2 points to /news/2.htm. The texts go into the XML unescaped, so a headline must
    // not contain characters such as & or <.
    std::string item(int id, const std::string& english, const std::string& german) const {
        return "<Item><ID>" + std::to_string(id) + "</ID><Headline><English>" + english +
               "</English><German>" + german + "</German></Headline><MessageURL><english>" +
               url("/news/" + std::to_string(id) + ".htm") +
               "</english></MessageURL><AdditionalURL><english>" + url("/more.htm") +
               "</english></AdditionalURL></Item>";
    }

    // Taken on the way, when scripts/screenshots.sh asks for pictures.
    void screenshot(QWidget& widget, const QString& name) {
        if (!screenshots::folder().isEmpty())
            screenshots::save(widget, name, 0);
    }

    // The top of the window with an open menu drawn where it shows.
    void menuScreenshot(QWidget& window, QMenu& menu, const QString& name) {
        if (screenshots::folder().isEmpty())
            return;
        // Lets the event loop run so that the popup is laid out and painted before it is grabbed.
        QTest::qWait(200);
        // An open menu is a window of its own, so its pos() is in screen coordinates and has to be
        // mapped into the main window's.
        const QPoint at = window.mapFromGlobal(menu.pos());
        // Cuts the picture 40 below the menu's lower edge, but never beyond the window: a menu at
        // y 25 that is 90 high gives a height of 155.
        QPixmap picture = window.grab(
            QRect(0, 0, window.width(), std::min(window.height(), at.y() + menu.height() + 40)));
        QPainter painter(&picture);
        painter.drawPixmap(at, menu.grab());
        painter.end();
        // A pixel ratio of 2 saves messages-menu-2x.png, a ratio of 1 messages-menu.png, so the
        // two don't overwrite each other.
        const QString suffix = picture.devicePixelRatio() > 1.5 ? QStringLiteral("-2x") : QString();
        QVERIFY(picture.save(QDir(screenshots::folder()).filePath(name + suffix + ".png")));
    }

    // News pages that take their time, so a test can look at the window while one loads.
    void serveSlowPages(std::initializer_list<const char*> paths, int delayMs) {
        // Registers paths that init() has already served with the quick page. The different text
        // matters: openSlowNews() waits for "Slow news", which the quick page doesn't contain.
        testsupport::LoopbackServer::Reply page;
        page.contentType = "text/html";
        page.body = "<html><body><p>Slow news</p></body></html>";
        page.delayMs = delayMs;
        for (const char* path : paths)
            server_->serve(path, page);
    }

private Q_SLOTS:
    void init() {
        home_ = std::make_unique<TestHome>();
        server_ = std::make_unique<testsupport::LoopbackServer>();
        // The last tab-separated field is the address of the news list; this is how the version
        // check leads on to the news.
        server_->serve("/cgi-bin/version", "quenby-app\tq\t1.0\tBuild 64 from 8/29/12\t1000\t"
                                           "1000\t" +
                                               url("/news.xml") + "\r\n");
        server_->serve("/news.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><News><NewsList>" +
                                        item(1, "Quenby 1.1 converts to FLAC", "FLAC kommt") +
                                        item(2, "Tips for long audio books", "Tipps") +
                                        item(3, "Our new web site", "Neue Seite") +
                                        "</NewsList></News>");
        testsupport::LoopbackServer::Reply page;
        page.contentType = "text/html";
        page.body = "<html><body><h2>Quenby 1.1</h2><p>The next version converts to FLAC as "
                    "well, keeps every cover and reads chapters.</p><ul><li>FLAC output</li>"
                    "<li>Chapters</li></ul><p><a href=\"more.htm\">Read more</a></p></body>"
                    "</html>";
        for (const char* path : {"/news/1.htm", "/news/2.htm", "/news/3.htm"})
            server_->serve(path, page);
        // Written before a test builds its MainWindow, since the start-up check needs the address
        // of this test's own server.
        SettingsStore store(platform::kProgramSettingsKey);
        store.writeString(QStringLiteral("ServerURL"), server_->base() + u'/');
        store.writeString(QStringLiteral("CheckInterval"), QStringLiteral("1"));
    }

    void cleanup() {
        // The news window is reached through a global function, so one left over would be found by
        // the next test. Deleting null does nothing when no window was opened.
        delete update::ui::existingNewsWindow();
        server_.reset();
        home_.reset();
    }

    void theStartUpCheckFillsTheMessagesMenu() {
        auto window = std::make_unique<MainWindow>(services());
        QVERIFY(window->startedUp());
        QVERIFY(window->SetLanguage(QStringLiteral("English")));
        QMenu* messages = child<QMenu>(*window, "mnProgramNews");
        // The event loop hasn't been waited on yet, so the list can't have arrived. An action's
        // visibility doesn't depend on the window being shown, which happens only later in this
        // test.
        QVERIFY(!messages->menuAction()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(child<update::UpdateCheckScheduler>(*window)->job()->isFinished(),
                                 20000);
        QVERIFY(messages->menuAction()->isVisible());
        QCOMPARE(messages->title(), QStringLiteral("Messages (3)"));
        QCOMPARE(messages->actions().size(), 3);
        QCOMPARE(messages->actions().at(0)->text(), QStringLiteral("Quenby 1.1 converts to FLAC"));

        messages->actions().at(0)->trigger();
        QTRY_VERIFY(update::ui::existingNewsWindow() &&
                    update::ui::existingNewsWindow()->isVisible());
        update::ui::NewsWindow* news = update::ui::existingNewsWindow();
        QVERIFY(news->HTMLViewerNews->toPlainText().contains(QStringLiteral("FLAC output")));
        // The title counts unread items, not entries: three minus the one just opened gives 2,
        // while the opened item stays in the menu and merely loses its bold font.
        QCOMPARE(messages->title(), QStringLiteral("Messages (2)"));
        QVERIFY(!messages->actions().at(0)->font().bold());
        QVERIFY(messages->actions().at(1)->font().bold());
        screenshot(*news, QStringLiteral("news-window"));
        news->close();

        // The menu bar must be laid out on screen before actionGeometry() can tell where the
        // menu's entry lies.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QRect entry = window->menuBar()->actionGeometry(messages->menuAction());
        QVERIFY(entry.isValid());
        // popup() returns at once, where exec() would block until the menu closed and leave no
        // chance to take the picture.
        messages->popup(window->menuBar()->mapToGlobal(entry.bottomLeft()));
        menuScreenshot(*window, *messages, QStringLiteral("messages-menu"));
        messages->hide();

        // The marks are kept: another start shows the same count.
        window.reset();
        // Read through a fresh store after the window is gone, so the mark must have been written
        // out. The leading 1 is the ID of the item that was opened.
        QCOMPARE(SettingsStore(QString(platform::kProgramSettingsKey) + "\\Update news")
                     .readString(QStringLiteral("1/WasReaded")),
                 QStringLiteral("1"));
    }

    // The progress windows on screen, with what they show.
    static QStringList progressShown() {
        // Packs each window into one string so that a whole state can be compared at once. The
        // form is caption|status|flags|pause text, ending for instance in "|PSM|Pause"; a dash
        // replaces the letter of a hidden Pause or Minimize button or a disabled Stop button.
        QStringList shown;
        for (const TfmProgressForm* form : shownProgressWindows())
            shown << form->windowTitle() + u'|' + form->lblStatus->text() + u'|' +
                         (form->btnPause->isVisible() ? u'P' : u'-') +
                         (form->btnStop->isEnabled() ? u'S' : u'-') +
                         (form->btnMinimize->isVisible() ? u'M' : u'-') + u'|' +
                         form->btnPause->text();
        return shown;
    }

    // The status bar's word on a news page loading, empty when it shows none.
    static QString newsLoadingShown(const MainWindow& window) {
        // isVisible() is true only if the window around the label is shown too, so callers must
        // have shown the main window, as windowWithNews() does.
        const QLabel* label = child<QLabel>(window, "labNewsLoading");
        return label->isVisible() ? label->text() + u'|' + label->accessibleName() : QString();
    }

    // A window with the start-up check done, so its news menu is filled.
    std::unique_ptr<MainWindow> windowWithNews(TfmServices s) {
        // Reports failure as null because the QVERIFY macros return without a value and can't be
        // used here. Callers check the pointer first.
        auto window = std::make_unique<MainWindow>(s);
        if (!window->SetLanguage(QStringLiteral("English")))
            return nullptr;
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        const bool checked = QTest::qWaitFor(
            [&window] { return child<update::UpdateCheckScheduler>(*window)->job()->isFinished(); },
            20000);
        // The move is needed: a conditional expression would otherwise try to copy the unique_ptr.
        return checked ? std::move(window) : nullptr;
    }

    // Opens a news item whose page loads slowly; back once it is shown, with what the status
    // bar and the progress windows showed while it loaded.
    void openSlowNews(MainWindow& window, int action, QString& loading, QStringList& progress) {
        // A marker is needed because an empty string is a real result, meaning that the label was
        // hidden.
        loading = QStringLiteral("not sampled");
        // Armed before the item is triggered, and due at 300 ms, well inside the 800 ms for which
        // callers delay the page. It writes through references to the caller's variables.
        QTimer::singleShot(300, &window, [&] {
            loading = newsLoadingShown(window);
            progress = progressShown();
        });
        child<QMenu>(window, "mnProgramNews")->actions().at(action)->trigger();
        // Both samples are taken in the same callback, so waiting for one covers the other. A
        // check that fails here leaves only this helper; the caller goes on to its own
        // comparisons.
        QTRY_VERIFY(loading != QLatin1String("not sampled"));
        update::ui::NewsWindow* news = update::ui::existingNewsWindow();
        QTRY_VERIFY(news && news->HTMLViewerNews->toPlainText().contains("Slow news"));
        news->close();
    }

    void aPageLoadSaysSoInTheStatusBarAndShowsNoProgressWindow() {
        serveSlowPages({"/news/2.htm"}, 800);
        auto window = windowWithNews(services());
        QVERIFY(window);
        QString loading;
        // Preset so that the empty list expected below proves a sample was taken.
        QStringList progress{QStringLiteral("not sampled")};
        // Action 1 is the second entry, item 2, whose page was made slow above.
        openSlowNews(*window, 1, loading, progress);
        QCOMPARE(loading, QStringLiteral("Loading the news page...|Quenby news"));
        QCOMPARE(progress, QStringList());
        // Retried, as the label may go a little after the page's text has appeared.
        QTRY_COMPARE(newsLoadingShown(*window), QString());
        QCOMPARE(progressShown(), QStringList());
    }

    // A page loaded while a run goes changes nothing of the run's progress window: not its
    // caption, status or buttons, nor the Pause the user pressed; and it stays when the load
    // ends.
    void aPageLoadDuringARunLeavesTheRunsProgressAlone() {
        serveSlowPages({"/news/2.htm"}, 800);
        QTemporaryDir work;
        const QString input = work.filePath("book.m4a");
        QVERIFY(QFile::copy(QDir(qEnvironmentVariable("QUENBY_FIXTURES")).filePath("ramp_180s.m4a"),
                            input));
        TfmServices s = services();
        // Answers dialogs at once without opening them, so none can block the run.
        s.execDialog = [](QDialog&) { return int(QDialog::Rejected); };
        auto window = windowWithNews(s);
        QVERIFY(window);
        window->addChosenFiles({input});
        const ConversionRun* run = child<ConversionRun>(*window);
        window->btnConvertClick();
        // Waits until the only file in the list, index 0, is being converted and its progress
        // window is up.
        QTRY_VERIFY(run->currentNode() == 0 && shownProgressWindows().size() == 1);
        // Caption and status are left out of this check; only the buttons and the pause text are
        // fixed.
        QVERIFY2(progressShown().first().endsWith(QStringLiteral("|PSM|Pause")),
                 qPrintable(progressShown().first()));
        // Paused, so that the run is sure to outlast the load.
        theProgressWindow().btnPause->click();
        // Taken after the pause, when the button reads Resume. The later comparisons cover the
        // whole string, caption and status included, so they rely on the run standing still.
        const QStringList before = progressShown();
        QVERIFY2(before.first().endsWith(QStringLiteral("|PSM|Resume")), qPrintable(before[0]));

        QString loading;
        QStringList progress;
        openSlowNews(*window, 1, loading, progress);
        QCOMPARE(loading, QStringLiteral("Loading the news page...|Quenby news"));
        QCOMPARE(progress, before);
        QTRY_COMPARE(newsLoadingShown(*window), QString());
        QCOMPARE(progressShown(), before);
        QVERIFY(!run->idle());

        // Stops the run from its paused state and waits for it to become idle before the window
        // and the temporary folder go away.
        theProgressWindow().btnStop->click();
        QTRY_VERIFY_WITH_TIMEOUT(run->idle(), 60000);
        QCOMPARE(progressShown(), QStringList());
    }

    void aRunStartedWhileAPageLoadsHasItsOwnButtons() {
        // The conversion is started at 300 ms, which leaves it about 1200 ms to begin while the
        // page is still loading.
        serveSlowPages({"/news/2.htm"}, 1500);
        QTemporaryDir work;
        const QString input = work.filePath("book.m4a");
        QVERIFY(QFile::copy(QDir(qEnvironmentVariable("QUENBY_FIXTURES")).filePath("ramp_20s.m4a"),
                            input));
        TfmServices noFinishMessage = services();
        // Accepts dialogs unseen; unlike the paused test, this run goes through to its end.
        noFinishMessage.execDialog = [](QDialog&) { return int(QDialog::Accepted); };
        auto window = std::make_unique<MainWindow>(noFinishMessage);
        QVERIFY(window->SetLanguage(QStringLiteral("English")));
        QTRY_VERIFY_WITH_TIMEOUT(child<update::UpdateCheckScheduler>(*window)->job()->isFinished(),
                                 20000);
        window->addChosenFiles({input});

        QStringList duringRun;
        const ConversionRun* run = child<ConversionRun>(*window);
        QTimer::singleShot(300, window.get(), [&] {
            // The watch is set up before the conversion starts, so that the moment when index 0
            // becomes current isn't missed.
            runOnceWhen(
                window.get(), [run] { return run->currentNode() == 0; },
                [&] { duringRun = progressShown(); });
            window->btnConvertClick();
        });
        child<QMenu>(*window, "mnProgramNews")->actions().at(1)->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(window->inputList().entry(0).Status, EntryStatus::Converted,
                                  60000);
        QTRY_VERIFY(child<ConversionRun>(*window)->idle());
        // Exactly one window: the page load has added none beside the run's own, and the buttons
        // are those of an ordinary run.
        QCOMPARE(duringRun.size(), 1);
        QVERIFY2(duringRun.first().endsWith(QStringLiteral("|PSM|Pause")),
                 qPrintable(duringRun.first()));
        // Once the run is over no progress window may remain, and the entry must still count as
        // converted.
        QTRY_COMPARE(progressShown(), QStringList());
        QCOMPARE(window->inputList().entry(0).Status, EntryStatus::Converted);
    }

    void theNewsFollowTheLanguage() {
        auto window = std::make_unique<MainWindow>(services());
        QTRY_VERIFY_WITH_TIMEOUT(child<update::UpdateCheckScheduler>(*window)->job()->isFinished(),
                                 20000);
        QCOMPARE(child<QMenu>(*window, "mnProgramNews")->actions().at(1)->text(),
                 QStringLiteral("Tips for long audio books"));
        // Sets the language on the scheduler alone. The next check doesn't wait, so the menu has
        // to change within this call, using the German headline that came with the same list.
        child<update::UpdateCheckScheduler>(*window)->setLanguage(QStringLiteral("German"));
        QCOMPARE(child<QMenu>(*window, "mnProgramNews")->actions().at(1)->text(),
                 QStringLiteral("Tipps"));

        // An open news window takes the program's language switch: headline and links.
        QVERIFY(window->SetLanguage(QStringLiteral("German")));
        child<QMenu>(*window, "mnProgramNews")->actions().at(0)->trigger();
        QTRY_VERIFY(update::ui::existingNewsWindow() &&
                    update::ui::existingNewsWindow()->isVisible());
        // The same pointer is used across the switch to English below, so the open window itself
        // must be retitled, not replaced by a new one.
        update::ui::NewsWindow* news = update::ui::existingNewsWindow();
        QCOMPARE(news->windowTitle(), QStringLiteral("FLAC kommt"));
        QCOMPARE(news->labDeleteNews->text(), QStringLiteral("Nachricht löschen"));
        QVERIFY(window->SetLanguage(QStringLiteral("English")));
        QCOMPARE(news->windowTitle(), QStringLiteral("Quenby 1.1 converts to FLAC"));
        QCOMPARE(news->labDeleteNews->text(), QStringLiteral("Delete news"));
        QCOMPARE(news->btnClose->text(), QStringLiteral("OK"));
    }
};

// Supplies main() with an application object and runs the private slots that take no arguments and
// return void, so the helpers among the slots aren't run as tests. The .moc include below is
// needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(MainWindowNewsTest)
#include "main_window_news_test.moc"
