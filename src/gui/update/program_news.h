#pragma once

// The program news in the main window: the "Messages" submenu kept up to date from the update
// component, and the opening of a chosen item in the news window. While one item's page loads,
// another chosen item waits for it.

#include "core/update/update_check_scheduler.h"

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

    // Marks the item read, restyles the menu and stores the news, loads the item's page into
    // the news window and shows it. A page that cannot be loaded goes to reportError and the
    // window is not shown.
    void Open(int itemId);

    // Gives an open news window the component's texts and the item's headline in the current
    // language; a window opened later takes them when it shows.
    void applyLanguage();

    // How a failed page load reaches the user.
    std::function<void(const QString& error)> reportError;

    NewsMenu* menu() const { return menu_; }

private:
    void openOne(int itemId);

    QPointer<UpdateCheckScheduler> component_;
    NewsMenu* menu_;
    bool opening_ = false;
    std::optional<int> pendingOpen_;
};

} // namespace update::ui
