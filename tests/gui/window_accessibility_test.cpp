// What a screen reader finds: every window of the program in the application's accessibility
// tree under its caption, every control in it reachable and named, links and buttons pressable,
// and the news page and the preview's time readable.

#include "gui/app/about_box.h"
#include "gui/app/main_window.h"
#include "gui/app/window_parts.h"
#include "gui/conversion/finish_dialog.h"
#include "gui/options/options_dialog.h"
#include "gui/progress/progress_bar_manager.h"
#include "gui/progress/progress_form.h"
#include "gui/update/check_new_version_form.h"
#include "gui/update/news_browser.h"
#include "gui/update/news_window.h"
#include "gui/widgets/link_label.h"
#include "update/update_check_scheduler.h"

#include "find_child.h"
#include "test_home.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// The interface of a top-level window among the application's children, or none.
QAccessibleInterface* windowInTree(QWidget* window) {
    QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
    // A null application interface ends the loop before its first turn, so the caller gets the
    // same null as for a window that is not in the tree.
    for (int i = 0; application && i < application->childCount(); ++i) {
        QAccessibleInterface* child = application->child(i);
        // Compared by object and not by caption, so two windows with the same title cannot be
        // taken for each other.
        if (child && child->object() == window)
            return child;
    }
    return nullptr;
}

// Every object a screen reader reaches from the interface by walking down the tree.
void collectReachable(QAccessibleInterface* face, QSet<QObject*>& reached, int depth = 0) {
    // The null check covers a child the parent counts but does not hand out. The depth limit
    // bounds the walk should the tree lead back into itself: the starting interface is depth 0, so
    // levels 0 to 30 are visited and level 31 is dropped.
    if (!face || depth > 30)
        return;
    // An interface without a QObject of its own adds a null here. That does no harm, because the
    // set is only asked about real widgets.
    reached.insert(face->object());
    for (int i = 0; i < face->childCount(); ++i)
        collectReachable(face->child(i), reached, depth + 1);
}

// Controls the user can reach with the keyboard that a screen reader cannot find or name.
QStringList unreachableOrUnnamed(QWidget* window, QAccessibleInterface* face) {
    QSet<QObject*> reached;
    collectReachable(face, reached);
    QStringList faults;
    const QList<QWidget*> widgets = window->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        // findChildren also descends into dialogs parented to this window; their controls have
        // another window() and are left to the check of that dialog. isVisibleTo leaves out
        // whatever is hidden inside the window, such as the pages behind the current tab, so a
        // control has to be showing to be checked at all.
        if (widget->window() != window || !widget->isVisibleTo(window) ||
            widget->focusPolicy() == Qt::NoFocus || !widget->isEnabled())
            continue;
        const QString name =
            widget->metaObject()->className() + QStringLiteral(" ") + widget->objectName();
        if (!reached.contains(widget))
            faults << name + QStringLiteral(" not in the tree");
        // Asked of the widget directly and not through the walk, so a control can be missing from
        // the tree and still have a name, or the reverse. One control may therefore add two
        // faults. A name of blanks counts as none.
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(widget);
        if (!control || control->text(QAccessible::Name).trimmed().isEmpty())
            faults << name + QStringLiteral(" without a name");
    }
    return faults;
}

// Only tells whether a press is offered, without pressing. A widget with no interface, or one
// whose interface has no actions, gives false.
bool canPress(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face && face->actionInterface() &&
           face->actionInterface()->actionNames().contains(
               QAccessibleActionInterface::pressAction());
}

} // namespace

// Each test builds its own main window as a local on top of a fresh home folder, so the window is
// gone before cleanup() takes that folder away.
class WindowAccessibilityTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> home_;

    std::unique_ptr<MainWindow> makeWindow() {
        TfmServices s = TfmServices::standard();
        // Messages are swallowed, since a message box would wait for an answer nobody gives.
        s.message = [](QMessageBox::Icon, const QString&, const QString&) {};
        s.arguments.clear();
        s.programFolder = qEnvironmentVariable("QUENBY_SOURCE_DIR") + QStringLiteral("/lang/");
        auto window = std::make_unique<MainWindow>(s);
        attachOptionsAndPreview(*window);
        return window;
    }

private Q_SLOTS:
    void init() {
        home_ = std::make_unique<TestHome>();
        QVERIFY(home_->isValid());
    }

    // The news window and the check dialog are reached through update::ui and not through the
    // test's main window, so they are dealt with here. Deleting a null pointer does nothing, and
    // the check dialog is tested for null first. Qt Test calls this after a failed test too, when
    // the windows may still be showing.
    void cleanup() {
        delete update::ui::existingNewsWindow();
        if (update::ui::checkDialog())
            update::ui::checkDialog()->hide();
        home_.reset();
    }

    void everyWindowIsInTheTreeWithItsCaptionAndNamedControls() {
        auto window = makeWindow();
        QVERIFY(window->startedUp());
        // The language comes before any window is shown or compared, so that captions and control
        // names are read in their translated form.
        QVERIFY(window->SetLanguage(QStringLiteral("English")));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        // Shown with show() and not run as modal dialogs, which would hold the test here; this way
        // all the windows stay open together for the loop below.
        child<TfmOptions>(*window, "fmOptions")->show();
        child<TfmAbout>(*window, "fmAbout")->show();
        // With its details open, so that they are checked too.
        child<FinishDialog>(*window, "fmResult")
            ->setDetails({{QStringLiteral("/music/gone.m4a"), QStringLiteral("no such file"), {}}});
        child<FinishDialog>(*window, "fmResult")->setDetailsOpen(true);
        child<FinishDialog>(*window, "fmResult")->show();
        // A progress window as a run shows it.
        TProgressBarManager progress;
        // The manager is declared after the main window and so is destroyed before it, when the
        // test leaves this scope.
        progress.BeginProgress(QStringLiteral("Converting"), QStringLiteral("a.m4a"), 100, true);
        child<update::UpdateCheckScheduler>(*window)->ShowCheckDialog();
        update::ui::NewsWindow& news = update::ui::newsWindow();
        // The page's content is passed in as a string, so the text looked for further down is
        // known in advance.
        news.HTMLViewerNews->showPage(QStringLiteral("<h2>New</h2><p>Read all about it</p>"),
                                      QUrl(QStringLiteral("http://127.0.0.1:9/news/1.htm")));
        // unreachableOrUnnamed() skips hidden controls, so this link has to be showing to be
        // checked with the rest.
        news.labAdditionalInfo->show();
        news.show();

        const QList<QWidget*> windows = {window.get(),
                                         child<TfmOptions>(*window, "fmOptions"),
                                         child<TfmAbout>(*window, "fmAbout"),
                                         child<FinishDialog>(*window, "fmResult"),
                                         progress.form(),
                                         update::ui::checkDialog(),
                                         &news};
        for (QWidget* each : windows) {
            // Checked first, so that a window that never opened is not reported as one missing
            // from the accessibility tree.
            QVERIFY(each->isVisible());
            const QString which = each->metaObject()->className();
            QAccessibleInterface* face = windowInTree(each);
            QVERIFY2(face, qPrintable(which + QStringLiteral(" is not in the tree")));
            // A screen reader announces a window that opens only by a window's role.
            QVERIFY2(face->role() == QAccessible::Window || face->role() == QAccessible::Dialog,
                     qPrintable(which + QStringLiteral(" has role ") +
                                QString::number(face->role(), 16)));
            // The comparison below would also hold if name and caption were both empty, so an
            // empty name is ruled out first.
            QVERIFY2(!face->text(QAccessible::Name).trimmed().isEmpty(), qPrintable(which));
            QCOMPARE(face->text(QAccessible::Name), each->windowTitle());
            const QStringList faults = unreachableOrUnnamed(each, face);
            QVERIFY2(faults.isEmpty(),
                     qPrintable(which + QStringLiteral(": ") + faults.join(QStringLiteral(", "))));
        }

        // The news page reads as text; its links and OK can be pressed without a mouse.
        QAccessibleInterface* page = QAccessible::queryAccessibleInterface(news.HTMLViewerNews);
        QVERIFY(page && page->textInterface());
        // The character count serves as the end offset, so the whole page is read. The check that
        // follows asks for a part of it, as the heading is in the text as well.
        const QString text =
            page->textInterface()->text(0, page->textInterface()->characterCount());
        QVERIFY2(text.contains(QStringLiteral("Read all about it")), qPrintable(text));
        // The element type is spelled out because the list mixes pointers to different widget
        // classes, from which the compiler could not deduce one.
        for (QWidget* control : std::initializer_list<QWidget*>{
                 news.labDeleteNews, news.labAdditionalInfo, news.btnClose,
                 child<LinkLabel>(*window, "LinkMoreFormats"),
                 child<TfmAbout>(*window, "fmAbout")->InternetLink})
            QVERIFY2(canPress(control), qPrintable(control->objectName()));
        QCOMPARE(QAccessible::queryAccessibleInterface(news.labDeleteNews)->role(),
                 QAccessible::Link);
        // Offering a press is not enough: the action must also cause the click. The spy has to
        // exist before the action runs, and the count is read straight afterwards, so the signal
        // must come during doAction and not from a later turn of the event loop.
        QSignalSpy deleted(news.labDeleteNews, &LinkLabel::clicked);
        QAccessible::queryAccessibleInterface(news.labDeleteNews)
            ->actionInterface()
            ->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(deleted.size(), 1);

        // The three dialogs looked up in the main window are closed here, while it still exists;
        // the news window and the check dialog are left to cleanup().
        child<TfmOptions>(*window, "fmOptions")->hide();
        child<TfmAbout>(*window, "fmAbout")->hide();
        child<FinishDialog>(*window, "fmResult")->hide();
    }

    void thePreviewTimeIsReadAsItRuns() {
        auto window = makeWindow();
        QVERIFY(window->SetLanguage(QStringLiteral("English")));
        // Nothing is played in this test, so the panel holding the time is opened by hand.
        child<QWidget>(*window, "PanelToolbar")->show();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Fetched once and asked again after the text changes, so the name has to follow the label
        // and not be a copy taken at the start.
        QAccessibleInterface* time =
            QAccessible::queryAccessibleInterface(child<QLabel>(*window, "labTime"));
        QVERIFY(time);
        QCOMPARE(time->text(QAccessible::Name), QStringLiteral("00:00"));
        // The name is just the digits, so the description has to say what they stand for.
        QVERIFY(!time->text(QAccessible::Description).isEmpty());
        // The player writes the time into the label as the file plays.
        child<QLabel>(*window, "labTime")->setText(QStringLiteral("01:23"));
        QCOMPARE(time->text(QAccessible::Name), QStringLiteral("01:23"));
    }
};

// Creates the QApplication and runs the private slots as tests. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(WindowAccessibilityTest)
#include "window_accessibility_test.moc"
