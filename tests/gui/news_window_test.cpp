/*
 * Runs the whole path of a news item: a check asks the loopback server for the version, the answer
 * names a news document, its items fill the menu, and choosing an entry loads the item's page into
 * the news window. ProgramNews ties the scheduler, the menu and the window together, and reports
 * failures through a callback that the tests collect in errors_. Web addresses meant for the
 * desktop browser are caught by a URL handler. Since pages, pictures and checks arrive
 * asynchronously, the tests poll for results.
 */
#include "gui/update/news_window.h"

#include "core/i18n/lang_texts.h"
#include "core/platform/settings_store.h"
#include "gui/update/news_browser.h"
#include "gui/update/news_menu.h"
#include "gui/update/program_news.h"
#include "gui/widgets/link_label.h"
#include "loopback_server.h"
#include "update/update_check_job.h"
#include "update/update_check_scheduler.h"

#include <QAction>
#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <memory>

using namespace update;
using update::ui::NewsBrowser;
using update::ui::NewsWindow;
using update::ui::ProgramNews;

namespace {

const QString kRegPath = QStringLiteral("Software\\Velmora\\QuenbyApp");
// The clock given to the scheduler, so that the checks do not depend on the real date.
constexpr double kNow = 45000.5;

// A small PNG.
QByteArray picture() {
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray png;
    // The buffer writes straight into png, which therefore holds the finished file after save().
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Without a fourth argument the AdditionalURL element is left out altogether, and the window then
// hides its link for more information. The texts are inserted unescaped.
std::string newsItem(int id, const std::string& headline, const std::string& page,
                     const std::string& more = {}) {
    return "<Item><ID>" + std::to_string(id) + "</ID><Headline><english>" + headline +
           "</english></Headline><MessageURL><english>" + page + "</english></MessageURL>" +
           (more.empty() ? std::string()
                         : "<AdditionalURL><english>" + more + "</english></AdditionalURL>") +
           "</Item>";
}

} // namespace

// Receives the addresses handed to the browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    // Has to be a slot, because QDesktopServices invokes the handler by its name, "open".
    void open(const QUrl& url) { urls.append(url); }
};

class NewsWindowTest : public QObject {
    Q_OBJECT

private:
    // The fixture is rebuilt for each test. The later members use the earlier ones: the scheduler
    // gets the server's address, and news_ is built on the scheduler and the menu.
    std::unique_ptr<QTemporaryDir> config_;
    std::unique_ptr<testsupport::LoopbackServer> server_;
    std::unique_ptr<UpdateCheckScheduler> component_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<ProgramNews> news_;
    UrlCatcher browser_;
    QStringList errors_;

    std::string url(const std::string& path) const {
        return server_->url(QString::fromStdString(path)).toStdString();
    }

    // The version answer names a news document; a check fetches it.
    void serveNews(const std::string& items) {
        // The last tab-separated field of the answer is the address of the news document. Calling
        // this again during a test replaces the document, so the next check sees other items.
        server_->serve("/cgi-bin/version", "quenby-app\tq\t1.0\tBuild 64 from 8/29/12\t1000\t"
                                           "1000\t" +
                                               url("/news.xml") + "\r\n");
        server_->serve("/news.xml",
                       "<?xml version=\"1.0\"?><News><NewsList>" + items + "</NewsList></News>");
    }

    // A delay holds the reply back, which gives a test time to act while the page is still
    // loading.
    void servePage(const std::string& path, const std::string& html, int delayMs = 0) {
        testsupport::LoopbackServer::Reply reply;
        reply.body = html;
        reply.contentType = "text/html";
        reply.delayMs = delayMs;
        server_->serve(path, reply);
    }

    // Starts a check and runs the event loop until its job has finished, so the menu can be
    // examined right after the call.
    void checkNow() {
        component_->CheckNow();
        QTRY_VERIFY_WITH_TIMEOUT(component_->job()->isFinished(), 20000);
    }

    // Returns a reference, so a test that allows for no window at all asks existingNewsWindow()
    // first.
    NewsWindow& window() { return ui::newsWindow(); }

    // Looks the entry up afresh on each call, since a rebuild changes the menu's actions. An index
    // out of range gives null.
    QAction* entry(int index) { return menu_->actions().value(index); }

    // Saves a picture only when the variable names a folder, so an ordinary run writes no files.
    void screenshot(QWidget& widget, const QString& name) {
        const QString folder = qEnvironmentVariable("QUENBY_SCREENSHOTS");
        if (!folder.isEmpty())
            widget.grab().save(QDir(folder).filePath(name));
    }

private Q_SLOTS:
    void initTestCase() {
        // Handlers are registered for the whole process, one per scheme. With them in place no
        // link starts a real browser, and cleanupTestCase() takes them out before browser_ is
        // destroyed.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser_, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser_, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("ftp"), &browser_, "open");
        i18n::langTexts().setText(ui::NewsMenu::kCaptionText, QStringLiteral("Messages"));
    }

    void cleanupTestCase() {
        for (const char* scheme : {"http", "https", "ftp"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    void init() {
        config_ = std::make_unique<QTemporaryDir>();
        // Set before the scheduler is created, so that its settings go into this test's own folder
        // and no read or removed marks carry over from another test.
        qputenv("XDG_CONFIG_HOME", config_->path().toLocal8Bit());
        server_ = std::make_unique<testsupport::LoopbackServer>();
        UpdateCheckSetup setup;
        // The tests start their checks themselves through CheckNow().
        setup.Active = false;
        setup.CheckPeriod = 1;
        setup.RegPath = kRegPath;
        setup.ProgramID = QStringLiteral("quenby-app");
        setup.CurrentInternalVersion = 1000;
        setup.Language = QStringLiteral("English");
        setup.VersionPath = server_->url(QStringLiteral("/cgi-bin/version"));
        setup.Now = [] { return kNow; };
        component_ = std::make_unique<UpdateCheckScheduler>(setup);
        menu_ = std::make_unique<QMenu>(QStringLiteral("Messages"));
        // The menu starts hidden, so its being visible later shows that news arrived.
        menu_->menuAction()->setVisible(false);
        news_ = std::make_unique<ProgramNews>(*component_, menu_.get());
        news_->reportError = [this](const QString& error) { errors_.append(error); };
        errors_.clear();
        browser_.urls.clear();
    }

    void cleanup() {
        // Teardown runs from user to used: the window first, then news_, which refers to the menu
        // and the scheduler, and only then those two, the server and the folder. Deleting a null
        // pointer is harmless when no window was made.
        delete ui::existingNewsWindow();
        news_.reset();
        menu_.reset();
        component_.reset();
        server_.reset();
        config_.reset();
    }

    void aNewsPageShowsWithItsPictureAndAFailingOne() {
        serveNews(newsItem(7, "Quenby 2 is coming", url("/news/7/page.htm"), url("/more.htm")) +
                  newsItem(8, "Second", url("/news/8.htm")));
        // The page lies in /news/7/, so pic.png and next.htm resolve to that folder, while
        // /style.css and /missing.png resolve to the server's root. Nothing is served for
        // /missing.png, which makes it the failing picture.
        servePage("/news/7/page.htm",
                  "<html><head><link rel=\"stylesheet\" type=\"text/css\" "
                  "href=\"/style.css\"></head><body>"
                  "<p>Hello<IF USERNAME> dear %UserName%</ENDIF>, news.</p>"
                  "<img src=\"pic.png\"><img src=\"/missing.png\">"
                  "<a href=\"https://shop.test/buy\">buy</a> <a href=\"next.htm\">next</a> "
                  "<a href=\"#end\">end</a> <a href=\"javascript:alert(1)\">js</a>"
                  "<a name=\"end\"></a></body></html>");
        testsupport::LoopbackServer::Reply png;
        png.body = picture().toStdString();
        png.contentType = "image/png";
        server_->serve("/news/7/pic.png", png);
        server_->serve("/style.css", "p { color: #123456; }");
        servePage("/news/7/next.htm", "<p>The next page</p>");

        checkNow();
        QVERIFY(menu_->menuAction()->isVisible());
        QCOMPARE(menu_->title(), QStringLiteral("Messages (2)"));
        QVERIFY(entry(0)->font().bold());

        entry(0)->trigger();
        QTRY_VERIFY(ui::existingNewsWindow() && window().isVisible());
        QVERIFY(errors_.isEmpty());
        QCOMPARE(window().windowTitle(), QStringLiteral("Quenby 2 is coming"));
        QCOMPARE(window().size(), QSize(697, 621));
        QVERIFY(window().labAdditionalInfo->isVisible());
        QCOMPARE(window().btnClose->text(), QStringLiteral("OK"));
        // Centred with integer division: a button 75 wide would stand at (697 - 75) / 2 = 311.
        QCOMPARE(window().btnClose->x(), (697 - window().btnClose->width()) / 2);
        NewsBrowser* view = window().HTMLViewerNews;
        // No user name is set, so the whole conditional part " dear %UserName%" drops out of the
        // text, and its first 12 characters are "Hello, news.".
        QCOMPARE(view->toPlainText().left(12), QStringLiteral("Hello, news."));
        // The picture arrives and the missing one stays empty.
        QTRY_COMPARE_WITH_TIMEOUT(view->pendingDownloads(), 0, 10000);
        QCOMPARE(server_->requestCount("/news/7/pic.png"), 1);
        QCOMPARE(server_->requestCount("/missing.png"), 1);
        QCOMPARE(server_->requestCount("/style.css"), 1);
        QVERIFY(view->loadResource(QTextDocument::ImageResource, QUrl("pic.png")).toByteArray() ==
                picture());
        // The page is laid out again with the picture's own size.
        QTRY_VERIFY(view->document()->size().width() > 0);
        QVERIFY(view->loadResource(QTextDocument::ImageResource, QUrl("/missing.png")).isNull());
        screenshot(window(), QStringLiteral("news-window.png"));

        // Read now: the entry loses its bold face and the count drops.
        QVERIFY(!entry(0)->font().bold());
        QCOMPARE(menu_->title(), QStringLiteral("Messages (1)"));
        // The mark is kept per item, under a name made of its ID and the flag, here "7/WasReaded".
        QCOMPARE(platform::SettingsStore(kRegPath + "\\Update news").readString("7/WasReaded"),
                 QStringLiteral("1"));

        // Links: the web to the browser, a relative page into the window, nothing else.
        view->anchorClicked(QUrl("https://shop.test/buy"));
        view->anchorClicked(QUrl("javascript:alert(1)"));
        view->anchorClicked(QUrl("#end"));
        QCOMPARE(browser_.urls, QList<QUrl>({QUrl("https://shop.test/buy")}));
        view->anchorClicked(QUrl("next.htm"));
        QTRY_COMPARE(view->toPlainText(), QStringLiteral("The next page"));
        QCOMPARE(view->pageAddress(), QUrl(QString::fromStdString(url("/news/7/next.htm"))));
        // The label belongs to the item, not to the page on view: it still opens the item's
        // additional address after the move to next.htm.
        QTest::mouseClick(window().labAdditionalInfo, Qt::LeftButton);
        QCOMPARE(browser_.urls.last(), QUrl(QString::fromStdString(url("/more.htm"))));
        window().btnClose->click();
        QVERIFY(!window().isVisible());
    }

    void aPageThatCannotBeFetchedIsReportedAndNoWindowShows() {
        serveNews(newsItem(3, "Gone page", url("/nothing-here.htm")));
        checkNow();
        entry(0)->trigger();
        QTRY_COMPARE(errors_.size(), 1);
        // The order matters: window() is called only if a window already exists.
        QVERIFY(!ui::existingNewsWindow() || !window().isVisible());
        // The item still counts as read.
        QCOMPARE(menu_->title(), QStringLiteral("Messages"));
    }

    void anItemWhosePageFailsLeavesTheWindowWithTheItemItShows() {
        // Nothing is served for /missing.htm, so choosing the second item fails while the first
        // item's page is on view.
        serveNews(newsItem(1, "Shown", url("/a.htm"), url("/more-a.htm")) +
                  newsItem(2, "Broken", url("/missing.htm")));
        servePage("/a.htm", "<p>page of the first</p>");
        checkNow();
        entry(0)->trigger();
        QTRY_VERIFY(ui::existingNewsWindow() && window().isVisible());
        entry(1)->trigger();
        QTRY_COMPARE(errors_.size(), 1);
        // The window still shows the first item's page, and its commands act on that item.
        QVERIFY(window().isVisible());
        QCOMPARE(window().itemId(), 1);
        QCOMPARE(window().HTMLViewerNews->toPlainText(), QStringLiteral("page of the first"));
        // Applying the language sets the title again from the current item, which would give
        // "Broken" if the failed item had taken its place.
        window().applyLanguage();
        QCOMPARE(window().windowTitle(), QStringLiteral("Shown"));
        QTest::mouseClick(window().labAdditionalInfo, Qt::LeftButton);
        QCOMPARE(browser_.urls, QList<QUrl>({QUrl(QString::fromStdString(url("/more-a.htm")))}));
        // Deleting acts on the item shown, 1, although 2 was the last one chosen. The menu is
        // rebuilt with one entry, so entry(0) is now the other item.
        QTest::mouseClick(window().labDeleteNews, Qt::LeftButton);
        QVERIFY(component_->News()->FindByID(1)->Removed);
        QVERIFY(!component_->News()->FindByID(2)->Removed);
        QCOMPARE(menu_->actions().size(), 1);
        QCOMPARE(entry(0)->text(), QStringLiteral("Broken"));
    }

    void deletingTheLastItemHidesTheMenu() {
        serveNews(newsItem(4, "Only one", url("/p.htm")));
        servePage("/p.htm", "<p>page</p>");
        checkNow();
        entry(0)->trigger();
        QTRY_VERIFY(ui::existingNewsWindow() && window().isVisible());
        // The item was made without an additional address, so the label stays hidden.
        QVERIFY(!window().labAdditionalInfo->isVisible());
        QTest::mouseClick(window().labDeleteNews, Qt::LeftButton);
        QVERIFY(!window().isVisible());
        QVERIFY(!menu_->menuAction()->isVisible());
        QCOMPARE(platform::SettingsStore(kRegPath + "\\Update news").readString("4/Removed"),
                 QStringLiteral("1"));
        // The next check keeps the mark.
        checkNow();
        QVERIFY(!menu_->menuAction()->isVisible());
    }

    void anItemThatGoesAwayWhileItsPageLoadsClosesTheWindow() {
        serveNews(newsItem(5, "Soon gone", url("/slow.htm")) + newsItem(6, "Stays", url("/s.htm")));
        // Both timers are armed before the page is opened and fire after 200 and 400 ms, well
        // inside the 1500 ms this reply is held back.
        servePage("/slow.htm", "<p>slow</p>", 1500);
        servePage("/s.htm", "<p>stays</p>");
        checkNow();
        // While the page loads, a check ends whose document no longer has the item, and the
        // user chooses the other item, which waits for the first.
        QTimer::singleShot(200, this, [this] {
            serveNews(newsItem(6, "Stays", url("/s.htm")));
            component_->CheckNow();
        });
        QTimer::singleShot(400, this, [this] { news_->Open(6); });
        news_->Open(5);
        QTRY_COMPARE_WITH_TIMEOUT(window().itemId(), 6, 10000);
        QTRY_VERIFY(window().isVisible());
        // The item that went away while loading is dropped silently and is not reported as a
        // failed page.
        QVERIFY(errors_.isEmpty());
        QVERIFY(window().isVisible());
        QCOMPARE(window().HTMLViewerNews->toPlainText(), QStringLiteral("stays"));
        QCOMPARE(component_->News()->count(), 1);
    }
};

QTEST_MAIN(NewsWindowTest)
#include "news_window_test.moc"
