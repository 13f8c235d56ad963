#pragma once

// The main window's "Messages" submenu: one entry per news item that shows at the moment, in
// list order; unread entries bold; the count of unread items in the caption; hidden while no
// item shows. Entries carry the item's ID, never the item, so a rebuilt list cannot leave an
// entry pointing at an item that is gone.

#include "update/news_model.h"

#include <QObject>
#include <QString>

class QMenu;

namespace update::ui {

class NewsMenu : public QObject {
    Q_OBJECT
public:
    // Language text of the submenu's caption.
    static constexpr int kCaptionText = 3726;

    explicit NewsMenu(QMenu* menu, QObject* parent = nullptr);

    // After the news were rebuilt: the submenu shows when items show, with one entry each.
    // While it is hidden its entries stay as they were.
    void OnReceiveProgramNews(const TProgramMessages* news);
    // After the marks changed: unread entries bold, the caption with the unread count.
    void OnUpdateProgramNewsInterface(const TProgramMessages* news);

    QMenu* menu() const { return menu_; }

Q_SIGNALS:
    // The user chose the entry of this item.
    void itemChosen(int itemId);

private:
    QMenu* menu_;
    // The caption the window gave the submenu, kept for a text table without one.
    QString designedCaption_;
};

} // namespace update::ui
