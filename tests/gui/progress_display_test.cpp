/*
 * Checks the progress window and its manager through the window's own widgets, and the progress
 * that is sent to the desktop's dock over the session bus. A fresh manager is made before each
 * test and dropped after it. Most tests start a run with begin, then set positions or statuses or
 * click buttons, and read the bar, the labels and the flags back. The dock test also listens on a
 * second bus connection, whose slot gathers the signals in a list, and looks for the run's values
 * there.
 */
#include "core/platform/desktop_entry.h"
#include "gui/progress/progress_bar_manager.h"
#include "gui/progress/progress_form.h"
#include "gui/progress/taskbar_progress.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

// Records the LauncherEntry signals the program sends, on a connection of its own.
class LauncherListener : public QObject {
    Q_OBJECT
public:
    QList<std::pair<QString, QVariantMap>> updates;

public Q_SLOTS:
    // The connection is made by the SLOT text, so the name and parameter types here must agree
    // with it and with the signal's string and property map.
    void Update(const QString& appUri, const QVariantMap& properties) {
        updates.append({appUri, properties});
    }
};

class ProgressDisplayTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TProgressBarManager> manager_;

    TProgressBarManager& begin(std::uint64_t total) {
        manager_->BeginProgress(QStringLiteral("Caption"), {}, total, true);
        return *manager_;
    }
    QProgressBar& bar() const { return *manager_->form()->pbrProgress; }

private Q_SLOTS:
    void init() { manager_ = std::make_unique<TProgressBarManager>(); }

    void cleanup() {
        manager_.reset();
        // Deferred deletes otherwise wait for an event loop. Delivering them here destroys a
        // window left to deleteLater before the next test begins.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void aNewManagerHasItsOwnHiddenWindow() {
        TfmProgressForm* form = manager_->form();
        QVERIFY(form);
        QCOMPARE(manager_->style(), pbsSmooth);
        QCOMPARE(manager_->total(), 100u);
        QCOMPARE(manager_->position(), 0u);
        QCOMPARE(bar().maximum(), 100);
        QVERIFY(!form->isVisible());
        QVERIFY(form->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(form->size(), QSize(552, 94));
        // Each manager its own window.
        const TProgressBarManager other;
        QVERIFY(other.form() && other.form() != form);
    }

    void positionsAreClampedAndScaledToTheBar_data() {
        QTest::addColumn<quint64>("total");
        QTest::addColumn<quint64>("position");
        QTest::addColumn<quint64>("stored");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        QTest::newRow("half of 1000") << 1000ull << 500ull << 500ull << 1000 << 500;
        // Totals of 300 and 1000 become the bar's maximum as they are, while 200000 is scaled to
        // 65535: 100000 × 65535 / 200000 = 32767.5, cut to 32767.
        QTest::newRow("scaled") << 200000ull << 100000ull << 100000ull << 65535 << 32767;
        QTest::newRow("beyond the total") << 300ull << 999ull << 300ull << 300 << 300;
        // 2^61 × 65535 does not fit in 64 bits, so a plain 64-bit multiply before the divide would
        // give a wrong value; half the total must still come out as 32767.
        QTest::newRow("huge total")
            << (1ull << 62) << (1ull << 61) << (1ull << 61) << 65535 << 32767;
    }
    void positionsAreClampedAndScaledToTheBar() {
        QFETCH(quint64, total);
        QFETCH(quint64, position);
        QFETCH(quint64, stored);
        QFETCH(int, maximum);
        QFETCH(int, value);
        TProgressBarManager& manager = begin(total);
        manager.SetPosition(position);
        QCOMPARE(manager.position(), stored);
        QCOMPARE(bar().maximum(), maximum);
        QCOMPARE(bar().value(), value);
    }

    void aPositionBackToZeroEmptiesTheBar() {
        TProgressBarManager& manager = begin(300);
        manager.SetPosition(150);
        // The position is raised to 150 first, because a bar that had not moved would pass with 0
        // anyway.
        manager.SetPosition(0);
        QCOMPARE(manager.position(), 0u);
        QCOMPARE(bar().value(), 0);
    }

    void theMarqueeIgnoresPositionsAndSurvivesAnEmptyBegin() {
        TProgressBarManager& manager = *manager_;
        manager.StartMarquee(true);
        QCOMPARE(manager.style(), pbsMarquee);
        QCOMPARE(bar().maximum(), 0); // Qt's endless bar
        const auto before = manager.position();
        manager.SetPosition(before + 7);
        QCOMPARE(manager.position(), before);
        // A total of 0 during the marquee leaves the endless style as it was; StopMarquee is what
        // brings back the smooth bar and hides the window.
        manager.BeginProgress(QStringLiteral("Loading"), {}, 0, true);
        QCOMPARE(manager.style(), pbsMarquee);
        manager.StopMarquee(true);
        QCOMPARE(manager.style(), pbsSmooth);
        QVERIFY(!manager.form()->isVisible());
    }

    void theSameStatusChangesNothingNotEvenTheCaption() {
        TProgressBarManager& manager = begin(100);
        manager.SetStatus(QStringLiteral("one"), QStringLiteral("First"));
        QCOMPARE(manager.form()->windowTitle(), QStringLiteral("First"));
        // The status text alone decides: "one" again makes the call end without effect, so the new
        // caption is dropped.
        manager.SetStatus(QStringLiteral("one"), QStringLiteral("Second"));
        QCOMPARE(manager.form()->windowTitle(), QStringLiteral("First"));
        QCOMPARE(manager.form()->lblStatus->text(), QStringLiteral("one"));
    }

    void aStatusTooLongForTheLineGivesWayInTheMiddle() {
        TProgressBarManager& manager = begin(100);
        // Twelve names make a status far wider than the label. The cut falls among the names, so
        // the start and the " to MP3" at the end stay readable, and the tooltip holds the whole
        // text.
        const QString names = QStringList(12, QStringLiteral("A rather long chapter name.m4b"))
                                  .join(QStringLiteral(", "));
        const QString status = QStringLiteral("Converting %1 to MP3").arg(names);
        manager.SetStatus(status, {});
        const QLabel& label = *manager.form()->lblStatus;
        QVERIFY(label.text() != status);
        QVERIFY(label.text().startsWith(QStringLiteral("Converting A rather")));
        QVERIFY(label.text().endsWith(QStringLiteral(" to MP3")));
        QVERIFY(label.fontMetrics().horizontalAdvance(label.text()) <= label.width());
        QCOMPARE(label.toolTip(), status);
    }

    void pauseAndStopAreSignalledAndKeptInTheFlags() {
        TfmProgressForm* form = begin(100).form();
        QList<bool> pauses;
        int stops = 0;
        connect(form, &TfmProgressForm::pauseToggled, form, [&](bool on) { pauses << on; });
        connect(form, &TfmProgressForm::stopClicked, form, [&] { ++stops; });
        form->btnPause->click();
        QVERIFY(form->paused());
        form->btnPause->click();
        form->btnStop->click();
        QCOMPARE(pauses, (QList<bool>{true, false}));
        QCOMPARE(stops, 1);
        QVERIFY(form->stopRequested() && !form->paused());
    }

    void aManagerEndedFromItsOwnButtonTakesItsWindowAlong() {
        QPointer<TfmProgressForm> form = begin(100).form();
        // Left paused, so the check of the next manager at the end would notice a request carried
        // over.
        form->btnPause->click();
        // The Stop button's handler ends the job, and with it the manager of its window.
        connect(form->btnStop, &QPushButton::clicked, form, [this] { manager_.reset(); });
        // The manager is destroyed while the button is still emitting clicked. Destroying the
        // window at once would pull the button from under its own signal, so here it is just
        // hidden, and the event loop deletes it later.
        form->btnStop->click();
        QVERIFY(!manager_);
        QVERIFY(!form.isNull() && !form->isVisible()); // gone once back in the event loop
        QTRY_VERIFY(form.isNull());
        // The next job's window starts without the last one's requests.
        manager_ = std::make_unique<TProgressBarManager>();
        QVERIFY(!manager_->form()->paused() && !manager_->form()->stopRequested());
    }

    void minimizeRaisesBothValuesAndTheWindowComesBackOnTop() {
        TProgressBarManager& manager = begin(300);
        manager.SetPosition(120);
        TfmProgressForm* form = manager.form();
        form->btnMinimize->click();
        // Minimizing adds one to both values: 300 and 120 become 301 and 121, which leaves the
        // fraction nearly as it was, 0.400 against 0.402.
        QCOMPARE(manager.total(), 301u);
        QCOMPARE(manager.position(), 121u);
        QVERIFY(form->isMinimized());
        // Back from the task bar: the z-order timer restores the window within its 50 ms step.
        form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
        QVERIFY(form->TimerWindowsZOrderRestore->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(!form->TimerWindowsZOrderRestore->isActive(), 1000);
        QVERIFY(!form->isMinimized());
    }

    void theDockEntryFollowsTheProgress() {
        // A separate named connection makes the listener another client of the bus, so what it
        // gets has really gone through the bus.
        QDBusConnection bus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("listener"));
        QVERIFY2(bus.isConnected(), "no session bus (CTest runs the test under dbus-run-session)");
        LauncherListener listener;
        QVERIFY(bus.connect({}, {}, QStringLiteral("com.canonical.Unity.LauncherEntry"),
                            QStringLiteral("Update"), &listener,
                            SLOT(Update(QString, QVariantMap))));
        // The listener's match rule reaches the bus on its own time: the test starts once an
        // update sent the program's way has come through.
        QTRY_VERIFY_WITH_TIMEOUT(([&listener] {
                                     // Sent again on each poll, because a signal sent before the
                                     // match rule is in place is lost to the listener.
                                     SetTaskbarState(0);
                                     QTest::qWait(20);
                                     return !listener.updates.isEmpty();
                                 })(),
                                 10000);
        listener.updates.clear();
        TProgressBarManager& manager = begin(400);
        // 100 of 400 is 0.25, looked for in the updates below; finishing the run is expected to
        // add the 1.0.
        manager.SetPosition(100);
        manager.FinishProgress(true);
        // Probes of the start-up loop may still be on their way; the run's own updates are in
        // once the whole bar has been shown and hidden again.
        QTRY_VERIFY(([&listener] {
            bool full = false;
            for (const auto& update : listener.updates)
                full = full || update.second.value("progress").toDouble() == 1.0;
            return full && listener.updates.last().second.value("progress-visible") == false;
        })());

        const QString uri =
            QStringLiteral("application://%1.desktop").arg(platform::kDesktopFileId);
        QList<double> shown;
        for (const auto& [appUri, properties] : listener.updates) {
            QCOMPARE(appUri, uri);
            if (properties.value("progress-visible").toBool())
                shown << properties.value("progress").toDouble();
        }
        // Looks for the values instead of comparing the whole list, since leftover probes may add
        // updates of their own.
        QVERIFY2(shown.contains(0.25), qPrintable(QString::number(shown.size())));
        QVERIFY(shown.contains(1.0));
        QDBusConnection::disconnectFromBus(QStringLiteral("listener"));
    }
};

QTEST_MAIN(ProgressDisplayTest)
#include "progress_display_test.moc"
