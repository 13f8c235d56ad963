/*
 * Shows the page of one news item in a single reused window. LoadItem downloads the page and
 * reports through itemLoaded, while ShowItem brings the window up; both keep the item's ID, which
 * item() looks up afresh on each use. A link clicked in the page goes through
 * HTMLViewerNewsHotSpotClick, which opens the browser, scrolls or loads another page here. While a
 * page loads, loading_ is set and a clicked link waits in pendingLink_.
 */
#include "gui/update/news_window.h"

#include "gui/update/news_browser.h"
#include "gui/widgets/link_label.h"
#include "gui/widgets/window_role.h"
#include "update/news_page.h"

#include <QApplication>
#include <QDesktopServices>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <memory>

namespace update::ui {
namespace {

QByteArray userAgent() {
    return QByteArrayLiteral(
        "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.0; GTB6.6; MRSPUTNIK 2, 3, 0, 299; "
        "SLCC1; .NET CLR 2.0.50727; .NET CLR 3.5.30729; .NET CLR 3.0.30729; .NET4.0C; "
        ".NET4.0E)");
}

// Shows a busy cursor for as long as it lives.
class BusyCursor {
public:
    // Qt keeps override cursors on a stack, so each one set needs exactly one restore; a copy of
    // this object would restore twice.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

QPointer<NewsWindow>& theWindow() {
    static QPointer<NewsWindow> window;
    return window;
}

} // namespace

HttpSettings NewsWindow::httpSettings() {
    HttpSettings settings;
    settings.readTimeoutMs = 10000;
    settings.cookies = true;
    settings.followRedirects = true;
    settings.userAgent = userAgent();
    settings.headers = {
        {"Content-Type", "text/html"}, {"Accept", "text/html, */*"}, {"Connection", "Keep-Alive"}};
    return settings;
}

NewsWindow::NewsWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    useWindowRoles();
    setObjectName(QStringLiteral("TfmProgramNews"));
    // CustomizeWindowHint turns off the default title bar parts, so the window gets just those
    // named here, without minimise or maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Program news"));
    setFixedSize(kClientWidth, kClientHeight);
    // Left open, it must not keep the program running after the main window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);

    downloads_ = new HttpClient(httpSettings(), this);
    HTMLViewerNews = new NewsBrowser(*downloads_, this);
    HTMLViewerNews->setGeometry(0, 0, kClientWidth, 581);
    connect(HTMLViewerNews, &QTextBrowser::anchorClicked, this,
            &NewsWindow::HTMLViewerNewsHotSpotClick);

    labDeleteNews = new LinkLabel(this);
    labDeleteNews->setObjectName(QStringLiteral("labDeleteNews"));
    labDeleteNews->setGeometry(4, 595, 273, 17);
    connect(labDeleteNews, &LinkLabel::clicked, this, &NewsWindow::labDeleteNewsClick);

    btnClose = new QPushButton(this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setGeometry((kClientWidth - 99) / 2, 591, 99, 25);
    connect(btnClose, &QPushButton::clicked, this, &NewsWindow::btnCloseClick);

    labAdditionalInfo = new LinkLabel(this);
    labAdditionalInfo->setObjectName(QStringLiteral("labAdditionalInfo"));
    labAdditionalInfo->setGeometry(440, 595, 252, 17);
    labAdditionalInfo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(labAdditionalInfo, &LinkLabel::clicked, this, &NewsWindow::labAdditionalInfoClick);

    HTMLViewerNews->setAccessibleName(QStringLiteral("Program news"));
    applyLanguage();
}

NewsWindow::~NewsWindow() {
    disconnect(newsConnection_);
    // The downloads end before the window's parts do; a page on its way is not shown.
    if (pageFetch_)
        disconnect(pageFetch_, nullptr, this, nullptr);
    // The browser goes before the client: its destructor cancels picture downloads that it started
    // through downloads_.
    delete HTMLViewerNews;
    delete downloads_;
}

// Null when no component is bound, it has no news or the ID is gone, so callers check the result.
// It is not kept, because a rebuild may replace the items.
TProgramMessage* NewsWindow::item() const {
    if (!component_ || !component_->News())
        return nullptr;
    return component_->News()->FindByID(itemId_);
}

// Binding the same component again does nothing, so newsRebuilt is not connected twice; a
// different one replaces the former connection.
void NewsWindow::bindComponent(UpdateCheckScheduler& component) {
    if (component_ == &component)
        return;
    disconnect(newsConnection_);
    component_ = &component;
    newsConnection_ = connect(&component, &UpdateCheckScheduler::OnReceiveProgramNews, this,
                              &NewsWindow::newsRebuilt);
}

void NewsWindow::newsRebuilt() {
    // The news were rebuilt; an item that went away takes its window with it.
    if (isVisible() && !item())
        close();
}

// An unknown item or an address that cannot be fetched is reported through itemLoaded before this
// returns; a download is reported when it finishes.
void NewsWindow::LoadItem(UpdateCheckScheduler& component, int itemId) {
    bindComponent(component);
    const TProgramMessage* news = component.News() ? component.News()->FindByID(itemId) : nullptr;
    if (!news) {
        Q_EMIT itemLoaded(itemId, false, QStringLiteral("The news item is no longer available."));
        return;
    }
    // The window takes the item only with its page: a page that fails leaves the window with
    // the item whose page it still shows, so that its commands act on that one.
    loadPage(QUrl(news->MessageURLText().trimmed()),
             [this, itemId](bool loaded, const QString& error) {
                 if (loaded)
                     itemId_ = itemId;
                 followPendingLink();
                 Q_EMIT itemLoaded(itemId, loaded, error);
             });
}

void NewsWindow::followPendingLink() {
    if (pendingLink_.isEmpty())
        return;
    // Waiting for the event loop lets the finished handler and its itemLoaded signal end before
    // another load starts. The link is read when the timer fires, so a second queued call finds it
    // cleared and does nothing.
    QTimer::singleShot(0, this, [this] {
        const QUrl link = pendingLink_;
        pendingLink_.clear();
        if (!link.isEmpty())
            HTMLViewerNewsHotSpotClick(link);
    });
}

// A refused address calls done at once and leaves the page shown as it is. Otherwise done runs
// from the finished handler, after loading_ is cleared, so a link it follows is not put off again.
void NewsWindow::loadPage(const QUrl& address,
                          std::function<void(bool loaded, const QString& error)> done) {
    if (!isFetchableAddress(address)) {
        done(false, QStringLiteral("The news page address is not a web address: %1")
                        .arg(address.toString()));
        return;
    }
    loading_ = true;
    pageFetch_ = downloads_->get(address.toString(QUrl::FullyEncoded));
    connect(pageFetch_, &HttpFetch::finished, this,
            [this, address, done = std::move(done)](const HttpResult& page) {
                loading_ = false;
                if (!page.ok) {
                    done(false, QStringLiteral("%1: %2").arg(address.toString(), page.error));
                    return;
                }
                // After a redirect the final address is the base for relative ones: if
                // /old/news.html leads to /new/news.html, the picture a.png is asked for under
                // /new/.
                const QUrl shown = page.finalUrl.isEmpty() ? address : QUrl(page.finalUrl);
                HTMLViewerNews->showPage(
                    resolveUserNameBlocks(decodeNewsPage(page.body), userName_), shown);
                // The anchor comes from the address asked for, so it is kept when a redirect ends
                // at an address without one.
                if (address.hasFragment())
                    HTMLViewerNews->scrollToAnchor(address.fragment());
                done(true, {});
            });
}

void NewsWindow::ShowItem(UpdateCheckScheduler& component, int itemId) {
    BusyCursor busy;
    bindComponent(component);
    // Takes the item without loading anything; the browser keeps the page it has.
    itemId_ = itemId;
    if (!item()) {
        close();
        return;
    }
    applyLanguage();
    show();
    raise();
    activateWindow();
}

// The constructor runs this before a component is bound: the texts are then default ones and the
// title stays as set. ShowItem runs it again once the item is known.
void NewsWindow::applyLanguage() {
    const TLanguageStrings texts = component_ ? component_->LanguageStrings() : TLanguageStrings{};
    const TProgramMessage* news = item();
    if (news)
        setWindowTitle(news->HeadlineText());
    labAdditionalInfo->setLinkText(texts.ButtonAdditionalInfoCaption);
    labAdditionalInfo->setVisible(news && !news->AdditionalURLText().isEmpty());
    btnClose->setText(texts.ButtonOk);
    btnClose->setAccessibleName(texts.ButtonOk);
    btnClose->move((width() - btnClose->width()) / 2, btnClose->y());
    labDeleteNews->setLinkText(texts.ButtonRemoveNewsCaption);
}

void NewsWindow::showEvent(QShowEvent* event) {
    // Centred on the first showing alone, so a window the user has moved is not pulled back. With
    // the free area centred on (960, 520) and the window's own middle at (340, 310), its corner
    // goes to (620, 210).
    if (!placed_) {
        placed_ = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    QWidget::showEvent(event);
}

void NewsWindow::labAdditionalInfoClick() {
    const TProgramMessage* news = item();
    if (!news) {
        close();
        return;
    }
    const QUrl address(news->AdditionalURLText().trimmed());
    if (isBrowserAddress(address))
        QDesktopServices::openUrl(address);
}

void NewsWindow::labDeleteNewsClick() {
    if (TProgramMessage* news = item()) {
        // Set before NotifyNews, so that whatever it rebuilds already sees the item as removed.
        news->Removed = true;
        component_->NotifyNews(); // rebuilds the menu and stores the mark
    }
    close();
}

void NewsWindow::btnCloseClick() {
    close();
}

void NewsWindow::HTMLViewerNewsHotSpotClick(const QUrl& link) {
    // A later click replaces a waiting one, so the last link clicked is followed.
    if (loading_) {
        // One download at a time: the link is followed once the page has loaded.
        pendingLink_ = link;
        return;
    }
    pendingLink_.clear();
    const NewsLink action =
        classifyNewsLink(link.toString(QUrl::FullyEncoded), HTMLViewerNews->pageAddress());
    switch (action.action) {
    case NewsLink::OpenInBrowser:
        QDesktopServices::openUrl(action.url);
        break;
    case NewsLink::JumpToAnchor:
        HTMLViewerNews->scrollToAnchor(action.anchor);
        break;
    case NewsLink::LoadInWindow: {
        // Shared, because std::function needs a callable that can be copied and BusyCursor cannot
        // be. The reset ends the busy cursor with the load, however long the callback itself is
        // kept.
        auto busy = std::make_shared<BusyCursor>();
        loadPage(action.url, [this, busy](bool, const QString&) mutable {
            busy.reset();
            followPendingLink();
        });
        break;
    }
    case NewsLink::Ignore:
        break;
    }
}

// The caller does not own the window and must not keep the reference past aboutToQuit, which
// deletes it.
NewsWindow& newsWindow() {
    QPointer<NewsWindow>& window = theWindow();
    if (!window) {
        window = new NewsWindow(nullptr);
        // Without an owner it goes with the program, before its downloads would outlive the
        // application.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, window, [] { delete theWindow(); });
    }
    return *window;
}

// Null before the first newsWindow call and after the window is deleted; this call does not create
// one.
NewsWindow* existingNewsWindow() {
    return theWindow();
}

} // namespace update::ui
