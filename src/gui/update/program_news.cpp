/*
 * Opens news items one at a time. A found item is marked read and stored, then its page loads in
 * the shared news window; itemLoaded or the window's destruction leads to pageLoaded, which shows
 * the window or reports the error. From there openNext clears the busy flag and starts the waiting
 * request, if there is one.
 */
#include "gui/update/program_news.h"

#include "gui/update/news_menu.h"
#include "gui/update/news_window.h"

namespace update::ui {

ProgramNews::ProgramNews(UpdateCheckScheduler& component, QMenu* menu, QObject* parent)
    : QObject(parent), component_(&component), menu_(new NewsMenu(menu, this)) {
    connect(&component, &UpdateCheckScheduler::OnReceiveProgramNews, menu_,
            &NewsMenu::OnReceiveProgramNews);
    connect(&component, &UpdateCheckScheduler::OnUpdateProgramNewsInterface, menu_,
            &NewsMenu::OnUpdateProgramNewsInterface);
    connect(menu_, &NewsMenu::itemChosen, this, &ProgramNews::Open);
}

ProgramNews::~ProgramNews() {
    disconnect(loadedConnection_);
    disconnect(windowGoneConnection_);
}

void ProgramNews::Open(int itemId) {
    if (opening_) {
        // There is one waiting slot: with item 3 loading, choosing 5 and then 7 opens 7 next and
        // drops 5.
        pendingOpen_ = itemId;
        return;
    }
    openOne(itemId);
}

void ProgramNews::applyLanguage() {
    if (NewsWindow* window = existingNewsWindow(); window && window->isVisible())
        window->applyLanguage();
}

void ProgramNews::openOne(int itemId) {
    TProgramMessages* news = component_ ? component_->News() : nullptr;
    TProgramMessage* item = news ? news->FindByID(itemId) : nullptr;
    if (!item) {
        openNext();
        return;
    }
    opening_ = true;
    item->WasReaded = true;
    Q_EMIT pageLoadStarted(itemId);
    Q_EMIT component_->OnUpdateProgramNewsInterface(news);
    news->SaveAll();
    // A check that ends while the page downloads rebuilds the news, so from here on the item is
    // found again by its ID.
    NewsWindow& window = newsWindow();
    // Both connections are made before LoadItem, so a result emitted during that call is still
    // heard.
    loadedConnection_ = connect(&window, &NewsWindow::itemLoaded, this, &ProgramNews::pageLoaded);
    windowGoneConnection_ = connect(&window, &QObject::destroyed, this,
                                    [this, itemId] { pageLoaded(itemId, false, QString()); });
    window.LoadItem(*component_, itemId);
}

void ProgramNews::pageLoaded(int itemId, bool loaded, const QString& error) {
    // Cutting both connections lets one load finish only once, whichever signal came first.
    disconnect(loadedConnection_);
    disconnect(windowGoneConnection_);
    if (component_) {
        Q_EMIT pageLoadFinished(itemId);
        NewsWindow* window = existingNewsWindow();
        if (loaded && window)
            window->ShowItem(*component_, itemId);
        else if (!loaded && !error.isEmpty() && reportError)
            reportError(error);
    }
    openNext();
}

void ProgramNews::openNext() {
    opening_ = false;
    // The slot is emptied before openOne runs; an unknown item comes straight back here and would
    // otherwise be tried again.
    if (const std::optional<int> next = std::exchange(pendingOpen_, {}))
        openOne(*next);
}

} // namespace update::ui
