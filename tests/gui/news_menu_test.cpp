/*
 * Feeds hand-written news documents to a message list and checks how NewsMenu turns them into menu
 * entries. OnReceiveProgramNews takes a list and builds the entries, while
 * OnUpdateProgramNewsInterface refreshes the bold faces and the unread count in the caption, so
 * the tests call them in that order. The caption text comes from the global text table, which the
 * tests share.
 */
#include "gui/update/news_menu.h"

#include "core/i18n/lang_texts.h"
#include "update/day_number.h"

#include "test_home.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

using namespace update;
using update::ui::NewsMenu;

namespace {

// Both texts go into the XML as they are, so a caller has to escape a headline itself, as with
// "Tom &amp; Jerry".
QByteArray item(int id, const QByteArray& headline, const QByteArray& extra = {}) {
    return "<i><ID>" + QByteArray::number(id) + "</ID><Headline><english>" + headline +
           "</english></Headline>" + extra + "</i>";
}

struct Owner : TProgramNewsOwner {
    int CurrentInternalVersion() const override { return 1000; }
    int ComponentVersion() const override { return 1; }
};

} // namespace

class NewsMenuTest : public QObject {
    Q_OBJECT

private:
    TestHome home_;
    Owner owner_;

    static QStringList captions(const QMenu& menu) {
        QStringList texts;
        for (const QAction* entry : menu.actions())
            texts.append(entry->text());
        return texts;
    }

private Q_SLOTS:
    // Set again before each test, because captionFollowsTheTextTable() changes the shared table
    // and then empties it.
    void init() { i18n::langTexts().setText(NewsMenu::kCaptionText, QStringLiteral("Messages")); }

    void unreadEntriesAreBoldAndCountedInTheCaption() {
        QMenu menu(QStringLiteral("Messages"));
        NewsMenu news(&menu);
        TProgramMessages list(&owner_, QStringLiteral("Software\\Velmora\\QuenbyApp"), "English");
        // Item 2 starts in 2099 and so gets no entry. The other three do, in document order.
        list.LoadNews("<n><NewsList>" + item(1, "First") +
                      item(2, "Later news", "<DateStart>2099-01-01</DateStart>") +
                      item(3, "Tom &amp; Jerry") + item(4, "Fourth") + "</NewsList></n>");
        list.FindByID(3)->WasReaded = true;

        news.OnReceiveProgramNews(&list);
        news.OnUpdateProgramNewsInterface(&list);
        QVERIFY(menu.menuAction()->isVisible());
        // The ampersand is doubled because a single one in an action's text marks the shortcut
        // letter.
        QCOMPARE(captions(menu), QStringList({"First", "Tom && Jerry", "Fourth"}));
        // Of the three entries shown, item 3 is read, which leaves 1 and 4 unread.
        QCOMPARE(menu.title(), QStringLiteral("Messages (2)"));
        QVERIFY(menu.menuAction()->font().bold());
        // These pointers are used again after the next update, which therefore has to keep the
        // same actions.
        const QList<QAction*> entries = menu.actions();
        QVERIFY(entries[0]->font().bold());
        QVERIFY(!entries[1]->font().bold());
        QVERIFY(entries[2]->font().bold());

        // Opening an item restyles without a rebuild.
        list.FindByID(1)->WasReaded = true;
        list.FindByID(4)->WasReaded = true;
        news.OnUpdateProgramNewsInterface(&list);
        QCOMPARE(menu.title(), QStringLiteral("Messages"));
        QVERIFY(!menu.menuAction()->font().bold());
        QVERIFY(!entries[0]->font().bold());

        QSignalSpy chosen(&news, &NewsMenu::itemChosen);
        entries[1]->trigger();
        QCOMPARE(chosen.count(), 1);
        // The signal carries the ID of the item, 3, not its position in the menu, 1.
        QCOMPARE(chosen.at(0).at(0).toInt(), 3);
    }

    void hiddenWhileNoItemShows() {
        QMenu menu(QStringLiteral("Messages"));
        menu.menuAction()->setVisible(false);
        NewsMenu news(&menu);
        // A null list is accepted and leaves the menu hidden.
        news.OnReceiveProgramNews(nullptr);
        QVERIFY(!menu.menuAction()->isVisible());

        TProgramMessages list(&owner_, QString(), "English");
        list.LoadNews("<n><NewsList>" + item(1, "Only") + "</NewsList></n>");
        news.OnReceiveProgramNews(&list);
        QVERIFY(menu.menuAction()->isVisible());

        // The last item deleted: hidden after the rebuild, its entry left as it was.
        list.FindByID(1)->Removed = true;
        news.OnReceiveProgramNews(&list);
        news.OnUpdateProgramNewsInterface(&list);
        QVERIFY(!menu.menuAction()->isVisible());
        QCOMPARE(captions(menu), QStringList({"Only"}));
    }

    void captionFollowsTheTextTable() {
        QMenu menu(QStringLiteral("Messages"));
        NewsMenu news(&menu);
        TProgramMessages list(&owner_, QString(), "German");
        // The list's language is German but the headline exists in English only. The item is still
        // counted.
        list.LoadNews("<n><NewsList>" + item(1, "News") + "</NewsList></n>");
        i18n::langTexts().setText(NewsMenu::kCaptionText, QStringLiteral("Nachrichten"));
        news.OnReceiveProgramNews(&list);
        news.OnUpdateProgramNewsInterface(&list);
        QCOMPARE(menu.title(), QStringLiteral("Nachrichten (1)"));
        // With the table empty the caption falls back to "Messages", and the count is kept.
        i18n::langTexts().clear();
        news.OnUpdateProgramNewsInterface(&list);
        QCOMPARE(menu.title(), QStringLiteral("Messages (1)"));
    }
};

QTEST_MAIN(NewsMenuTest)
#include "news_menu_test.moc"
