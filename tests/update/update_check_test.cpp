/*
 * Runs whole update checks through UpdateCheckScheduler against a loopback HTTP server, with a
 * fixed clock and a dialog host that only records calls. A typical test prepares stored values and
 * server answers, builds a component from setup(), lets check() turn the event loop until the job
 * ends, then compares lastCheck(), the request counts and the settings store. Components of one
 * test share that store and write their period when destroyed, so the order of clearing, creating
 * and destroying matters. The timing tests set bounds far below the 20 second start delay, which
 * shows that stopping or closing does not sit it out.
 */
#include "update/update_check_scheduler.h"

#include "core/platform/settings_store.h"
#include "loopback_server.h"
#include "scoped_env.h"
#include "test_support.h"
#include "update/day_number.h"
#include "update/update_check_job.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace update;
using platform::SettingsStore;
using platform::ValueKind;
using testsupport::LoopbackServer;

namespace {

// Components built from setup() and the stores opened beside them use this same key, so what one
// component leaves behind is seen by the next until clear() is called.
const QString kRegPath = QStringLiteral("Software\\Velmora\\QuenbyApp");
// The whole part is the day and the fraction the time of day: adding 0.4 gives 45000.9, still the
// same day, while 45001 is already the next one.
constexpr double kNow = 45000.5; // 15 March 2023, 12:00
const std::string kVersionPath = "/cgi-bin/version";

// Counts calls of showFor(), including those for a dialog that is already open, and then reports
// itself as showing. Nothing here resets that flag, so a test sets it to false to play the user
// closing the dialog.
class RecordingDialogHost : public CheckDialogHost {
public:
    bool isShowing() const override { return showing; }
    void showFor(UpdateCheckScheduler&) override {
        ++shown;
        showing = true;
    }
    bool showing = false;
    int shown = 0;
};

class UpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::ensureCoreApplication(); }

    // Active is false, so start() does nothing and the test decides when a check runs. An empty
    // base selects the fixture's own server; any other base replaces the address in all three
    // paths. The result points to dialog_, so a component must not outlive the fixture.
    UpdateCheckSetup setup(const QString& base = {}) {
        const QString server = base.isEmpty() ? server_.base() : base;
        UpdateCheckSetup s;
        s.Active = false;
        s.CheckInterval = 20;
        s.CheckPeriod = 1;
        s.RegPath = kRegPath;
        s.ProgramName = QStringLiteral("Quenby");
        s.ProgramID = QStringLiteral("quenby-app");
        s.CurrentVersion = QStringLiteral("1.0");
        s.CurrentBuild = QStringLiteral("Build 64 from 8/29/12");
        s.CurrentInternalVersion = 1000;
        s.UserHash = QStringLiteral("0123456789abcdef0123456789abcdef");
        s.VersionPath = server + QStringLiteral("/cgi-bin/version");
        s.WhatsNewPath = server + QStringLiteral("/quenby-site/WhatsNew.txt");
        s.ReasonsPath = server + QStringLiteral("/quenby-site/reasons.rtf");
        s.Now = [] { return kNow; };
        s.DialogHost = &dialog_;
        return s;
    }

    std::unique_ptr<UpdateCheckScheduler> makeComponent(const QString& base = {}) {
        return std::make_unique<UpdateCheckScheduler>(setup(base));
    }

    std::unique_ptr<UpdateCheckScheduler> makeComponent(const UpdateCheckSetup& s) {
        return std::make_unique<UpdateCheckScheduler>(s);
    }

    // Active: start() begins a check that waits its delay first.
    std::unique_ptr<UpdateCheckScheduler> makeScheduled(int delaySeconds) {
        UpdateCheckSetup s = setup();
        s.Active = true;
        s.CheckInterval = delaySeconds;
        return makeComponent(s);
    }

    // The line of another program comes first, so a check passes only if it searches for its own
    // line. The last two numbers are the newest and the critical internal version. The extra text
    // follows the critical number directly and needs its own leading tab to become a further
    // field.
    void serveVersion(int latest, int critical, const std::string& extra = "") {
        server_.serve(kVersionPath, "other-app\tq\t9.9\tBuild 1\t1\t1\r\nquenby-app\tq\t1.1\t"
                                    "Build 70 from 1/2/13\t" +
                                        std::to_string(latest) + "\t" + std::to_string(critical) +
                                        extra + "\r\n");
        server_.serve("/quenby-site/WhatsNew.txt", "1.1: faster");
        server_.serve("/quenby-site/reasons.rtf", "{\\rtf1 {\\b Faster}\\par}");
    }

    // Runs one check to its end, the scheduler's handling included, with the event loop
    // turning: a forced one, or the scheduled one without delay.
    void check(UpdateCheckScheduler& c, bool forced = true) {
        if (forced) {
            c.CheckNow();
        } else {
            // Starting from the component's own setup keeps what the test configured, such as its
            // paths. An interval of 0 would read back as 20, so 1 keeps the wait short.
            UpdateCheckSetup s = c.setup();
            s.Active = true;
            s.CheckInterval = 1;
            c.setSetup(s);
            c.start();
        }
        // A failed ASSERT leaves only this helper, not the calling test, so the caller's
        // expectations still run after a timeout.
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return c.job()->isFinished(); }, 20000));
    }

    // Being static, it can be called from lambdas that capture nothing, as the case table of the
    // schedule test does.
    static void storeDate(const QString& name, double day) {
        SettingsStore store(kRegPath);
        store.writeBinary(name, dayNumberToBytes(day));
    }

    // The order of these members counts: configEnv_ reads the path of config_ when it is built,
    // and members are destroyed in reverse, so the variable stops pointing at the scratch
    // directory before that directory goes.
    testsupport::ScratchDir config_;
    testsupport::ScopedEnv configEnv_{"XDG_CONFIG_HOME", config_.path().toLocal8Bit()};
    LoopbackServer server_;
    RecordingDialogHost dialog_;
};

TEST_F(UpdateCheckTest, TheThreeVersionStatesAndTheirTexts) {
    struct Case {
        int latest, critical;
        TUpdateState state;
        bool texts;
    };
    // The installed version is 1000. Latest 1001 with critical 900 makes the update optional;
    // critical 1001 makes the program old, even though latest is only 900; equal numbers count as
    // up to date and no texts are fetched.
    const Case cases[] = {{1001, 900, TUpdateState::usOptionalUpdate, true},
                          {900, 1001, TUpdateState::usOldVersion, true},
                          {1000, 1000, TUpdateState::usLatestVersion, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.latest);
        auto c = makeComponent();
        serveVersion(k.latest, k.critical);
        // The server lives through all cases and its counts add up, so only the difference belongs
        // to this case.
        const int before = server_.requestCount("/quenby-site/reasons.rtf");
        int newVersionEvents = 0, finishedEvents = 0;
        QObject::connect(c.get(), &UpdateCheckScheduler::OnNewVersionExist,
                         [&] { ++newVersionEvents; });
        QObject::connect(c.get(), &UpdateCheckScheduler::OnCheckFinished,
                         [&] { ++finishedEvents; });
        check(*c);
        EXPECT_EQ(c->lastCheck().State, k.state);
        EXPECT_TRUE(c->lastCheck().ErrorText.isEmpty()) << c->lastCheck().ErrorText.toStdString();
        EXPECT_EQ(c->lastCheck().LatestCheckVersion, QStringLiteral("1.1. Build 70 from 1/2/13"));
        EXPECT_EQ(c->lastCheck().LatestInternalVersion, k.latest);
        EXPECT_EQ(c->lastCheck().LatestCriticalVersion, k.critical);
        EXPECT_EQ(c->lastCheck().HistoryText, k.texts ? QByteArray("1.1: faster") : QByteArray());
        EXPECT_EQ(c->lastCheck().ReasonsText.isEmpty(), !k.texts);
        EXPECT_EQ(server_.requestCount("/quenby-site/reasons.rtf") - before, k.texts ? 1 : 0);
        EXPECT_EQ(newVersionEvents, k.texts ? 1 : 0);
        EXPECT_EQ(finishedEvents, 1);
        // The component goes first because its destruction writes CheckPeriod; clearing before
        // that would leave the value for the next case. The counters captured by reference are
        // also still alive at this point.
        c.reset();
        SettingsStore(kRegPath).clear();
    }
    // The first request of the whole test is the version query of the first case. Blanks become
    // %20 while the slashes in the build text stay as they are.
    EXPECT_EQ(server_.targets().front(),
              "/cgi-bin/version?prog=quenby-app&version=1.0&build=Build%2064%20from%208/29/12"
              "&internal=1000&hash=0123456789abcdef0123456789abcdef");
}

TEST_F(UpdateCheckTest, AFailedHistoryOrReasonsRequestMakesTheCheckAnError) {
    for (const std::string missing : {"/quenby-site/WhatsNew.txt", "/quenby-site/reasons.rtf"}) {
        SCOPED_TRACE(missing);
        auto c = makeComponent();
        serveVersion(1001, 900);
        // Must follow serveVersion(), which registers a good answer for the same path; this one
        // replaces it. The error page has a body, so the test can tell that such a body is not
        // taken as text.
        server_.serve(missing, "<html>error page</html>", 404);
        check(*c);
        EXPECT_EQ(c->lastCheck().State, TUpdateState::usError);
        EXPECT_EQ(c->lastCheck().ErrorText, QStringLiteral("Internet is failed."));
        EXPECT_FALSE(c->lastCheck().HistoryText.contains("error page"));
        EXPECT_FALSE(c->lastCheck().ReasonsText.contains("error page"));
        const SettingsStore store(kRegPath);
        // The version line itself was good here, yet its numbers are not stored: a failed text
        // request discards them too.
        EXPECT_FALSE(store.hasValue(QStringLiteral("LatestInternalVersion")));
        // A failed check still moves the next date on by the period of one day, from 45000.5 to
        // 45001.5, so it is not due again on the same day.
        EXPECT_EQ(dayNumberFromBytes(*store.binaryValue(QStringLiteral("DateNextCheck"))),
                  kNow + 1);
    }
}

TEST_F(UpdateCheckTest, ACheckStoresItsValuesInTheirKinds) {
    {
        auto c = makeComponent();
        c->setCheckPeriod(7);
        serveVersion(1001, 900);
        check(*c);
        ASSERT_EQ(c->lastCheck().State, TUpdateState::usOptionalUpdate);
    }
    // Opened after the block above has destroyed the component, since the period of 7 is expected
    // in the store only from then on.
    const SettingsStore store(kRegPath);
    EXPECT_EQ(store.kindOf(QStringLiteral("DateCheck")), ValueKind::Binary);
    EXPECT_EQ(store.binaryValue(QStringLiteral("DateCheck"))->size(), 8);
    EXPECT_EQ(dayNumberFromBytes(*store.binaryValue(QStringLiteral("DateCheck"))), kNow);
    EXPECT_EQ(dayNumberFromBytes(*store.binaryValue(QStringLiteral("DateNextCheck"))), kNow + 7);
    EXPECT_EQ(store.stringValue(QStringLiteral("LatestCheckVersion")),
              QStringLiteral("1.1. Build 70 from 1/2/13"));
    EXPECT_EQ(store.dwordValue(QStringLiteral("LatestInternalVersion")), 1001u);
    EXPECT_EQ(store.dwordValue(QStringLiteral("LatestCriticalVersion")), 900u);
    EXPECT_EQ(store.dwordValue(QStringLiteral("CheckPeriod")), 7u) << "written when destroyed";
    // The check above went through CheckNow() without start(), and that path leaves this second
    // key unwritten.
    const SettingsStore record(QStringLiteral("Software\\Kestrane\\Quenby"));
    EXPECT_FALSE(record.hasValue(QStringLiteral("Version"))) << "written at creation only";
}

TEST_F(UpdateCheckTest, APeriodOfZeroDaysStillWaitsOneDay) {
    // The stored 0 wins over the period of 1 from setup(). The next date nevertheless moves by one
    // day, to 45001.5, so the period in use is at least a day.
    SettingsStore(kRegPath).writeDWord(QStringLiteral("CheckPeriod"), 0);
    auto c = makeComponent();
    serveVersion(1000, 1000);
    check(*c);
    EXPECT_EQ(c->CheckPeriod(), 0) << "stored periods are read as they are";
    EXPECT_EQ(c->lastCheck().DateNextCheck, kNow + 1);
}

TEST_F(UpdateCheckTest, TheScheduleComparesDatesOnly) {
    struct Case {
        const char* name;
        std::function<void()> store;
        bool due;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Whole days are compared: 45000.9 is due at 45000.5, but one minute past midnight of day
    // 45001 is not, although it is only about half a day ahead. A last check dated after now makes
    // the check due despite a later next date, and so does a next date that has the wrong size, is
    // not finite or lies too far ahead. Unreadable dates thus lead to a check instead of blocking
    // it.
    const Case cases[] = {
        {"never checked", [] {}, true},
        {"due later today", [] { storeDate("DateNextCheck", kNow + 0.4); }, true},
        {"due yesterday", [] { storeDate("DateNextCheck", kNow - 1); }, true},
        {"due tomorrow 00:01", [] { storeDate("DateNextCheck", 45001 + 1.0 / 1440); }, false},
        {"last check in the future",
         [] {
             storeDate("DateCheck", kNow + 30);
             storeDate("DateNextCheck", kNow + 31);
         },
         true},
        {"date of 4 bytes",
         [] { SettingsStore(kRegPath).writeBinary("DateNextCheck", QByteArray(4, 'x')); }, true},
        {"date not finite", [=] { storeDate("DateNextCheck", nan); }, true},
        {"date beyond the year 9999", [] { storeDate("DateNextCheck", 1e12); }, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SettingsStore(kRegPath).clear();
        {
            SettingsStore store(kRegPath);
            // The stored 1001 differs from the served 1000 so that the state reveals its source: a
            // due check ends as latest version from the server, a skipped one as optional update
            // from the store.
            store.writeDWord(QStringLiteral("LatestInternalVersion"), 1001);
        }
        k.store();
        serveVersion(1000, 1000);
        const int before = server_.totalRequests();
        auto c = makeComponent();
        bool doneRan = false;
        // The signal is expected in both kinds of case, so a listener hears the end of a check
        // even when no request was made.
        QObject::connect(c.get(), &UpdateCheckScheduler::newsDocumentReceived,
                         [&] { doneRan = true; });
        check(*c, false);
        EXPECT_EQ(c->lastCheck().WasDue, k.due);
        EXPECT_EQ(server_.totalRequests() - before, k.due ? 1 : 0);
        EXPECT_EQ(c->lastCheck().ServerContacted, k.due);
        EXPECT_EQ(c->lastCheck().State,
                  k.due ? TUpdateState::usLatestVersion : TUpdateState::usOptionalUpdate)
            << "a check that is not due reports the stored numbers";
        EXPECT_TRUE(doneRan);
    }
}

TEST_F(UpdateCheckTest, AForcedCheckIgnoresTheScheduleButKnowsIt) {
    // The next date is 45003.5, so the schedule says no. The forced check contacts the server
    // anyway, while WasDue still reports what the schedule said.
    storeDate(QStringLiteral("DateNextCheck"), kNow + 3);
    serveVersion(1000, 1000);
    auto c = makeComponent();
    check(*c, true);
    EXPECT_FALSE(c->lastCheck().WasDue);
    EXPECT_TRUE(c->lastCheck().ServerContacted);
    EXPECT_EQ(server_.requestCount(kVersionPath), 1);
}

TEST_F(UpdateCheckTest, BadAnswersKeepTheStoredNumbers) {
    struct Case {
        const char* name;
        std::string answer;
        QString error;
    };
    // An answer of nothing but blanks and line ends counts as empty and gets its own message. The
    // other two have text but no usable line: 1001a is not read as 1001, and the third names a
    // different program.
    const Case cases[] = {
        {"empty answer", " \r\n\t", QStringLiteral("Can't receive version file.")},
        {"letter after field 5", "quenby-app\tq\t1.1\tB\t1001a\t900\r\n",
         QStringLiteral("Error in program version values parsing.")},
        {"six fields but another program", "quenby-other\tq\t1.1\tB\t1001\t900",
         QStringLiteral("Error in program version values parsing.")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        {
            // The numbers of an earlier good check. They differ from those in the answers, so a
            // partial overwrite would show.
            SettingsStore store(kRegPath);
            store.clear();
            store.writeDWord(QStringLiteral("LatestInternalVersion"), 999);
            store.writeString(QStringLiteral("LatestCheckVersion"), QStringLiteral("0.9. B"));
        }
        server_.serve(kVersionPath, k.answer);
        auto c = makeComponent();
        check(*c);
        EXPECT_EQ(c->lastCheck().State, TUpdateState::usError);
        EXPECT_EQ(c->lastCheck().ErrorText, k.error);
        const SettingsStore store(kRegPath);
        EXPECT_EQ(store.dwordValue(QStringLiteral("LatestInternalVersion")), 999u);
        EXPECT_EQ(store.stringValue(QStringLiteral("LatestCheckVersion")),
                  QStringLiteral("0.9. B"));
        EXPECT_EQ(c->lastCheck().DateNextCheck, kNow + 1);
    }
}

TEST_F(UpdateCheckTest, NoServerIsAnInternetFailure) {
    QString closedBase;
    {
        // Leaving the block destroys the server, which leaves an address where nothing listens any
        // more.
        LoopbackServer gone;
        closedBase = gone.base();
    }
    auto c = makeComponent(closedBase);
    check(*c);
    EXPECT_EQ(c->lastCheck().State, TUpdateState::usError);
    EXPECT_EQ(c->lastCheck().ErrorText, QStringLiteral("Internet is failed."));
    EXPECT_EQ(c->lastCheck().DateNextCheck, kNow + 1);
}

TEST_F(UpdateCheckTest, StoppingDuringTheDelayEndsAtOnceWithoutRequestOrWrite) {
    serveVersion(1000, 1000);
    auto c = makeScheduled(20);
    c->start();
    // The condition never holds, so this just turns the event loop for the given time and lets the
    // job get into its delay.
    testsupport::processEventsUntil([] { return false; }, 300);
    QElapsedTimer clock;
    clock.start();
    c->job()->requestInterruption();
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return c->job()->isFinished(); }, 2000));
    // The delay is 20 seconds, so ending this early means the wait itself was broken off. No date
    // is written either, so a cancelled check does not count as one in the schedule.
    EXPECT_LT(clock.elapsed(), 600);
    EXPECT_EQ(c->lastCheck().State, TUpdateState::usCancelled);
    EXPECT_EQ(server_.totalRequests(), 0);
    EXPECT_FALSE(SettingsStore(kRegPath).hasValue(QStringLiteral("DateCheck")));
}

TEST_F(UpdateCheckTest, ASecondComponentClosesWhileTheFirstCheckWaitsItsDelay) {
    serveVersion(1000, 1000);
    auto first = makeScheduled(20);
    first->start();
    testsupport::processEventsUntil([] { return false; }, 300);
    auto second = makeComponent();
    second->CheckNow(); // waits for the first check to end
    testsupport::processEventsUntil([] { return false; }, 100);
    QElapsedTimer clock;
    clock.start();
    // The second component is still queued behind the first, whose delay has most of its 20
    // seconds left. Its destruction must give up that wait instead of lasting as long as the first
    // check.
    second.reset();
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_EQ(server_.totalRequests(), 0);
    first.reset();
}

TEST_F(UpdateCheckTest, TheDelayCountsDownOnTheEventLoop) {
    serveVersion(1000, 1000);
    auto c = makeComponent();
    QElapsedTimer clock;
    clock.start();
    c->start(); // not active: nothing starts
    EXPECT_EQ(c->job(), nullptr);
    // The assignment destroys the inactive component once its replacement exists.
    c = makeScheduled(1);
    c->start();
    ASSERT_NE(c->job(), nullptr);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return c->job()->isFinished(); }, 10000));
    // The lower bound shows that the one second delay was really waited; 900 leaves some slack for
    // the timer.
    EXPECT_GE(clock.elapsed(), 900);
    EXPECT_EQ(c->lastCheck().State, TUpdateState::usLatestVersion);
}

TEST_F(UpdateCheckTest, ANewCheckStopsTheWaitingOneAndRunsAtOnce) {
    serveVersion(1000, 1000);
    auto c = makeScheduled(20);
    int cancelledDone = 0;
    // Adds one only if the signal arrives while the state is cancelled, which would mean that the
    // replaced job still reported its end.
    QObject::connect(c.get(), &UpdateCheckScheduler::newsDocumentReceived,
                     [&] { cancelledDone += c->lastCheck().State == TUpdateState::usCancelled; });
    c->start();
    QElapsedTimer clock;
    clock.start();
    // The forced check replaces the job that waits 20 seconds. The single version request counted
    // below shows that the replaced job sent none.
    check(*c, true);
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_EQ(c->lastCheck().State, TUpdateState::usLatestVersion);
    EXPECT_EQ(cancelledDone, 0) << "the stopped worker's end does nothing";
    EXPECT_EQ(server_.requestCount(kVersionPath), 1);
}

TEST_F(UpdateCheckTest, AServerThatNeverAnswersEndsTheCheckInTheTimeOut) {
    testsupport::SilentServer silent;
    UpdateCheckSetup s = setup();
    s.VersionPath = silent.url(QStringLiteral("/cgi-bin/version"));
    // The check has to end through this limit, because the server never replies. The bound of 6000
    // lies above it but well below the 20000 after which check() itself gives up.
    s.Http.transferTimeoutMs = 1500;
    auto c = makeComponent(s);
    QElapsedTimer clock;
    clock.start();
    check(*c);
    EXPECT_LT(clock.elapsed(), 6000);
    EXPECT_EQ(c->lastCheck().State, TUpdateState::usError);
    EXPECT_EQ(c->lastCheck().ErrorText, QStringLiteral("Internet is failed."));
}

TEST_F(UpdateCheckTest, ClosingDuringARequestIsQuick) {
    testsupport::SilentServer silent;
    UpdateCheckSetup s = setup();
    s.VersionPath = silent.url(QStringLiteral("/cgi-bin/version"));
    auto c = makeComponent(s);
    c->CheckNow();
    // Gives the request time to go out, so that the component is destroyed while it waits for the
    // reply.
    testsupport::processEventsUntil([] { return false; }, 500);
    QElapsedTimer clock;
    clock.start();
    c.reset();
    EXPECT_LT(clock.elapsed(), 3000);
}

TEST_F(UpdateCheckTest, AKnownCriticalUpdateOpensTheDialogOncePerPeriod) {
    serveVersion(900, 1001);
    auto c = makeComponent();
    check(*c, false);
    EXPECT_EQ(dialog_.shown, 1);

    // Plays the user closing the dialog. The first check moved the next date to the following day,
    // so the check below reports stored numbers and must not open it again.
    dialog_.showing = false;
    check(*c, false); // not due any more: the stored numbers still say old, but no dialog
    EXPECT_EQ(c->lastCheck().State, TUpdateState::usOldVersion);
    EXPECT_EQ(dialog_.shown, 1);

    dialog_.showing = true; // an open dialog always shows the new result
    check(*c, true);
    EXPECT_EQ(dialog_.shown, 2);
}

TEST_F(UpdateCheckTest, CreationRecordsTheProgramAndStartsTheScheduledCheck) {
    serveVersion(1000, 1000);
    auto c = makeScheduled(1);
    // The constructor only takes the parameters. The job appears with start(), which hands the
    // interval of 1 on as the delay of an unforced check.
    EXPECT_EQ(c->job(), nullptr) << "taking the parameters starts nothing";
    c->start();
    ASSERT_NE(c->job(), nullptr);
    EXPECT_EQ(c->job()->params().DelaySeconds, 1);
    EXPECT_FALSE(c->job()->params().Forced);
    const SettingsStore record(QStringLiteral("Software\\Kestrane\\Quenby"));
    EXPECT_EQ(record.stringValue(QStringLiteral("Version")), QStringLiteral("1.0"));
    EXPECT_EQ(record.stringValue(QStringLiteral("InternalBuild")), QStringLiteral("1000"));
}

TEST_F(UpdateCheckTest, ParametersKeepOnlySensibleValues) {
    UpdateCheckSetup s = setup();
    s.CheckPeriod = 2;
    auto c = makeComponent(s);
    EXPECT_EQ(c->CheckPeriod(), 2) << "the given period is taken as it is";
    // The setter ignores 5 and keeps the earlier 2, but accepts 14. The setup itself is not
    // filtered this way, which is how 2 got in.
    c->setCheckPeriod(5);
    EXPECT_EQ(c->CheckPeriod(), 2);
    c->setCheckPeriod(14);
    EXPECT_EQ(c->CheckPeriod(), 14);
    for (const int interval : {0, -3}) {
        s.CheckInterval = interval;
        c->setSetup(s);
        EXPECT_EQ(c->setup().CheckInterval, 20);
    }
    // Blanks, tabs and line ends around the site address are removed, while the build text keeps
    // its outer blanks.
    s.SitePath = QStringLiteral(" \t http://x/site/\r\n");
    s.CurrentBuild = QStringLiteral(" Build 1 ");
    c->setSetup(s);
    EXPECT_EQ(c->setup().SitePath, QStringLiteral("http://x/site/"));
    EXPECT_EQ(c->setup().CurrentBuild, QStringLiteral(" Build 1 "));
}

TEST_F(UpdateCheckTest, WithoutARegPathNothingIsReadOrWritten) {
    // A value under the usual key that the component, having no path, must leave alone.
    SettingsStore(kRegPath).writeDWord(QStringLiteral("LatestInternalVersion"), 1001);
    serveVersion(1000, 1000);
    UpdateCheckSetup s = setup();
    s.RegPath.clear();
    auto c = makeComponent(s);
    check(*c);
    EXPECT_EQ(c->lastCheck().State, TUpdateState::usLatestVersion);
    // Destroying the component comes before the look into the store, because CheckPeriod would be
    // written only at that moment.
    c.reset();
    const SettingsStore store(kRegPath);
    EXPECT_FALSE(store.hasValue(QStringLiteral("DateCheck")));
    EXPECT_FALSE(store.hasValue(QStringLiteral("CheckPeriod")));
}

} // namespace
