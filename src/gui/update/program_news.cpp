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

void ProgramNews::Open(int itemId) {
    if (opening_) {
        pendingOpen_ = itemId;
        return;
    }
    opening_ = true;
    for (std::optional<int> next = itemId; next; next = std::exchange(pendingOpen_, {}))
        openOne(*next);
    opening_ = false;
}

void ProgramNews::applyLanguage() {
    if (NewsWindow* window = existingNewsWindow(); window && window->isVisible())
        window->applyLanguage();
}

void ProgramNews::openOne(int itemId) {
    if (!component_ || !component_->News())
        return;
    TProgramMessages* news = component_->News();
    TProgramMessage* item = news->FindByID(itemId);
    if (!item)
        return;
    item->WasReaded = true;
    Q_EMIT component_->OnStartLoadSingleProgramNewsHTML(itemId);
    Q_EMIT component_->OnUpdateProgramNewsInterface(news);
    news->SaveAll();
    // The download keeps the event loop running: a check that ends meanwhile rebuilds the
    // news, so from here on the item is found again by its ID.
    QString error;
    NewsWindow& window = newsWindow();
    const bool loaded = window.LoadItem(*component_, itemId, &error);
    if (!component_)
        return;
    Q_EMIT component_->OnFinishLoadSingleProgramNewsHTML(itemId);
    if (loaded)
        window.ShowItem(*component_, itemId);
    else if (reportError)
        reportError(error);
}

} // namespace update::ui
