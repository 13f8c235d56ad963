#pragma once

// The news window: the page of one news item from the maker's server, with a link to further
// information and one to delete the item. The window keeps the item's ID, not the item: a
// version check that ends while the window is open rebuilds the news, and an item that is gone
// then closes the window.

#include "update/update_check_scheduler.h"

#include <functional>

#include <QPointer>
#include <QUrl>
#include <QWidget>

class LinkLabel;
class QPushButton;

namespace update::ui {

class NewsBrowser;

class NewsWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 697;
    static constexpr int kClientHeight = 621;

    explicit NewsWindow(QWidget* parent = nullptr);
    ~NewsWindow() override;

    // The settings of the window's HTTP client.
    static HttpSettings httpSettings();

    // Loads the item's page and takes the item once the page has loaded; itemLoaded() tells
    // how it went. When the page cannot be fetched or the item is unknown, the window keeps the
    // item and the page it had.
    void LoadItem(UpdateCheckScheduler& component, int itemId);
    // Shows the window (not modal) with the item's texts.
    void ShowItem(UpdateCheckScheduler& component, int itemId);
    void applyLanguage();

    // The name that fills the pages' user-name blocks; none by default, so they are removed.
    void setUserName(const QString& name) { userName_ = name; }
    // A page or a followed link is loading.
    bool isLoading() const { return loading_; }
    int itemId() const { return itemId_; }

    NewsBrowser* HTMLViewerNews = nullptr;
    LinkLabel* labDeleteNews = nullptr;
    QPushButton* btnClose = nullptr;
    LinkLabel* labAdditionalInfo = nullptr;

Q_SIGNALS:
    // The end of LoadItem: loaded, or why not.
    void itemLoaded(int itemId, bool loaded, const QString& error);

public Q_SLOTS:
    void labAdditionalInfoClick();
    void labDeleteNewsClick();
    void btnCloseClick();
    void HTMLViewerNewsHotSpotClick(const QUrl& link);

protected:
    void showEvent(QShowEvent* event) override;

private:
    TProgramMessage* item() const;
    // Fetches a page and shows it, then tells done; a page that fails leaves the page shown as
    // it was.
    void loadPage(const QUrl& address, std::function<void(bool loaded, const QString& error)> done);
    void newsRebuilt();
    void followPendingLink();
    void bindComponent(UpdateCheckScheduler& component);

    HttpClient* downloads_ = nullptr;
    QPointer<HttpFetch> pageFetch_;
    QPointer<UpdateCheckScheduler> component_;
    QMetaObject::Connection newsConnection_;
    int itemId_ = -1;
    QString userName_;
    bool loading_ = false;
    QUrl pendingLink_;
    bool placed_ = false;
};

// The one news window of the process, created on first use and kept hidden after closing.
NewsWindow& newsWindow();
// The window once it exists; none before the first use.
NewsWindow* existingNewsWindow();

} // namespace update::ui
