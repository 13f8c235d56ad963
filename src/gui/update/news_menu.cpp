/*
 * Keeps a submenu in step with the news list. OnReceiveProgramNews rebuilds the entries in plain
 * type; OnUpdateProgramNewsInterface sets the bold type and the count, so it has to run after a
 * rebuild. The item ID stored on each entry links the two.
 */
#include "gui/update/news_menu.h"

#include "core/i18n/lang_texts.h"

#include <QAction>
#include <QMenu>

namespace update::ui {
namespace {

const char* const kItemIdProperty = "newsItemId";

void setBold(QAction* action, bool bold) {
    QFont font = action->font();
    font.setBold(bold);
    action->setFont(font);
}

// A headline as a menu caption: an ampersand is text, not a shortcut mark.
QString menuCaption(const QString& headline) {
    // "Tips & News" is passed as "Tips && News", which Qt draws with one ampersand.
    return QString(headline).replace(u'&', QStringLiteral("&&"));
}

} // namespace

NewsMenu::NewsMenu(QMenu* menu, QObject* parent)
    : QObject(parent), menu_(menu), designedCaption_(menu->title()) {}

void NewsMenu::OnReceiveProgramNews(const TProgramMessages* news) {
    const bool visible = news && news->VisibleCount() > 0;
    menu_->menuAction()->setVisible(visible);
    if (!visible)
        return;
    menu_->clear();
    for (int i = 0; i < news->VisibleCount(); ++i) {
        const TProgramMessage* item = news->VisibleItem(i);
        QAction* entry = menu_->addAction(menuCaption(item->HeadlineText()));
        entry->setProperty(kItemIdProperty, item->ID);
        const int id = item->ID;
        connect(entry, &QAction::triggered, this, [this, id] { Q_EMIT itemChosen(id); });
    }
}

void NewsMenu::OnUpdateProgramNewsInterface(const TProgramMessages* news) {
    if (!news)
        return;
    for (QAction* entry : menu_->actions()) {
        // Entries left from before the submenu was hidden may name an item that is gone or no
        // longer shows; they keep their font.
        const TProgramMessage* item = news->FindByID(entry->property(kItemIdProperty).toInt());
        if (item && item->IsVisible())
            setBold(entry, !item->WasReaded);
    }
    // The caption starts from the bare text each time, so counts do not pile up: "Messages" with 3
    // unread items gives "Messages (3)".
    const int unread = news->UnreadCount();
    QString caption = i18n::text(kCaptionText);
    if (caption.isEmpty())
        caption = designedCaption_;
    if (unread > 0)
        caption += QStringLiteral(" (%1)").arg(unread);
    menu_->setTitle(caption);
    menu_->menuAction()->setText(caption);
    setBold(menu_->menuAction(), unread > 0);
}

} // namespace update::ui
