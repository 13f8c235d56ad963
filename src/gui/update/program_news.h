#pragma once

// The program news in the main window: the "Messages" submenu kept up to date from the update
// component, and the opening of a chosen item in the news window. While one item's page loads,
// another chosen item waits for it.

#include "update/update_check_scheduler.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QMenu;

namespace update::ui {

class NewsMenu;

class ProgramNews : public QObject {
    Q_OBJECT
public:
    ProgramNews(UpdateCheckScheduler& component, QMenu* menu, QObject* parent = nullptr);
    ~ProgramNews() override;

    // Marks the item read, restyles the menu and stores the news, loads the item's page into
    // the news window and shows it once it has arrived. A page that cannot be loaded goes to
    // reportError and the window is not shown.
    void Open(int itemId);

    // Gives an open news window the component's texts and the item's headline in the current
    // language; a window opened later takes them when it shows.
    void applyLanguage();

    // How a failed page load reaches the user.
    std::function<void(const QString& error)> reportError;

    NewsMenu* menu() const { return menu_; }

Q_SIGNALS:
    // Around the loading of one news item's page.
    void pageLoadStarted(int itemId);
    void pageLoadFinished(int itemId);

private:
    void openOne(int itemId);
    void pageLoaded(int itemId, bool loaded, const QString& error);
    void openNext();

    QPointer<UpdateCheckScheduler> component_;
    NewsMenu* menu_;
    bool opening_ = false;
    std::optional<int> pendingOpen_;
    QMetaObject::Connection loadedConnection_;
    QMetaObject::Connection windowGoneConnection_;
};

} // namespace update::ui
