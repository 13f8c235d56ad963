/*
 * Runs UpdateCheckJob against a small local HTTP server and records the signals it emits. A job
 * gets all it needs in UpdateCheckParams, including the time and what was known from earlier
 * checks, and answers with one UpdateCheckResults through succeeded or failed, followed by
 * finished. An interrupted job emits only finished. The server and the settings belong to the
 * fixture, and jobs need the test to keep processing events until they are done.
 */
#include "update/update_check_job.h"

#include "core/platform/settings_store.h"
#include "loopback_server.h"
#include "scoped_env.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <optional>
#include <vector>

using namespace update;
using platform::SettingsStore;
using testsupport::LoopbackServer;

namespace {

const QString kRegPath = QStringLiteral("Software\\Velmora\\QuenbyApp");
// A fixed day number with half a day. Sums with whole days are exact in a double, so the tests can
// compare dates for equality.
constexpr double kNow = 45000.5;

// What one job said, in order.
struct Outcome {
    std::vector<UpdateCheckResults> succeeded;
    std::vector<UpdateCheckResults> failed;
    int finished = 0;
    // Both result handlers set it back to false, so it ends up true only if no result arrived
    // after finished.
    bool finishedLast = false;
};

class UpdateCheckJobTest : public ::testing::Test {
protected:
    // Qt needs an application object before events can be processed, and the jobs depend on that.
    void SetUp() override { testsupport::ensureCoreApplication(); }

    UpdateCheckParams params(const QString& base) const {
        UpdateCheckParams p;
        p.VersionPath = base + QStringLiteral("/cgi-bin/version");
        p.WhatsNewPath = base + QStringLiteral("/quenby-site/WhatsNew.txt");
        p.ReasonsPath = base + QStringLiteral("/quenby-site/reasons.rtf");
        p.RegPath = kRegPath;
        p.ProgramID = QStringLiteral("quenby-app");
        p.CurrentVersion = QStringLiteral("1.0");
        p.CurrentBuild = QStringLiteral("Build 64");
        p.CurrentInternalVersion = 1000;
        p.CheckPeriod = 3;
        // Forced by default, so a test gets its check at once whether or not one is due. Tests
        // about waiting switch it off.
        p.Forced = true;
        p.Now = [] { return kNow; };
        return p;
    }

    // The handlers keep a reference to out, so it has to exist for as long as the job can still
    // emit.
    static void listen(UpdateCheckJob& job, Outcome& out) {
        QObject::connect(&job, &UpdateCheckJob::succeeded, [&](const UpdateCheckResults& r) {
            out.succeeded.push_back(r);
            out.finishedLast = false;
        });
        QObject::connect(&job, &UpdateCheckJob::failed, [&](const UpdateCheckResults& r) {
            out.failed.push_back(r);
            out.finishedLast = false;
        });
        QObject::connect(&job, &UpdateCheckJob::finished, [&] {
            ++out.finished;
            out.finishedLast = true;
        });
    }

    // Runs a job to its end on this thread's event loop.
    static Outcome run(UpdateCheckParams p) {
        UpdateCheckJob job(std::move(p));
        Outcome out;
        listen(job, out);
        job.start();
        // The limit of 20 seconds turns a job that hangs into a failed expectation instead of a
        // blocked test run.
        EXPECT_TRUE(testsupport::processEventsUntil([&] { return job.isFinished(); }, 20000));
        return out;
    }

    testsupport::ScratchDir config_;
    // Declared after the directory it points to, so that jobs store their values in scratch
    // settings instead of the user's own.
    testsupport::ScopedEnv configEnv_{"XDG_CONFIG_HOME", config_.path().toLocal8Bit()};
    LoopbackServer server_;
};

TEST_F(UpdateCheckJobTest, TheResultsCarryWhatTheServerAnswered) {
    // The answer is one line of tab-separated fields. The last one is the address of the news,
    // which the job learns only from here, so the news can be fetched only after this line has
    // been parsed.
    server_.serve("/cgi-bin/version", "quenby-app\tq\t1.1\tBuild 70\t1001\t900\t" +
                                          server_.url(QStringLiteral("/news.xml")).toStdString() +
                                          "\r\n");
    server_.serve("/quenby-site/WhatsNew.txt", "1.1: faster");
    server_.serve("/quenby-site/reasons.rtf", "{\\rtf1 Faster}");
    server_.serve("/news.xml", "<news/>");
    UpdateCheckParams p = params(server_.base());
    p.Known.DateNextCheck = kNow + 2; // not due, but forced
    const Outcome out = run(p);

    ASSERT_EQ(out.succeeded.size(), 1u);
    EXPECT_TRUE(out.failed.empty());
    EXPECT_EQ(out.finished, 1);
    EXPECT_TRUE(out.finishedLast);
    const UpdateCheckResults& r = out.succeeded.front();
    // The server's version 1001 is above the current 1000, so there is an update. The critical
    // version 900 is below the current one, so the update is optional.
    EXPECT_EQ(r.State, TUpdateState::usOptionalUpdate);
    EXPECT_TRUE(r.ErrorText.isEmpty()) << r.ErrorText.toStdString();
    EXPECT_TRUE(r.ServerContacted);
    // The next check lies two days ahead, so none was due. WasDue reports that even though the
    // forced check ran.
    EXPECT_FALSE(r.WasDue);
    EXPECT_EQ(r.LatestVersion, QByteArray("1.1"));
    EXPECT_EQ(r.LatestBuild, QByteArray("Build 70"));
    EXPECT_EQ(r.LatestInternalVersion, 1001);
    EXPECT_EQ(r.LatestCriticalVersion, 900);
    EXPECT_EQ(r.LatestCheckVersion, QStringLiteral("1.1. Build 70"));
    EXPECT_EQ(r.HistoryText, QByteArray("1.1: faster"));
    EXPECT_EQ(r.ReasonsText, QByteArray("{\\rtf1 Faster}"));
    EXPECT_EQ(r.NewsXml, QByteArray("<news/>"));
    EXPECT_EQ(r.DateCheck, kNow);
    // After a success the next check follows CheckPeriod, here 3 days from now, and the earlier
    // date of kNow + 2 is replaced.
    EXPECT_EQ(r.DateNextCheck, kNow + 3);
}

TEST_F(UpdateCheckJobTest, AFailureIsReportedWithItsReasonAndKeepsWhatWasKnown) {
    QString closedBase;
    {
        LoopbackServer gone;
        closedBase = gone.base();
    }
    struct Case {
        const char* name;
        std::string answer; // empty: no server at all
        QString internetFailed;
        QString reason;
    };
    const Case cases[] = {
        {"no server", "", {}, QStringLiteral("Internet is failed.")},
        {"no server, texts of another language", "", QStringLiteral("Keine Verbindung."),
         QStringLiteral("Keine Verbindung.")},
        {"blank answer", " \r\n", {}, QStringLiteral("Can't receive version file.")},
        {"bad number",
         "quenby-app\tq\t1.1\tB\t10x\t900\r\n",
         {},
         QStringLiteral("Error in program version values parsing.")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        server_.serve("/cgi-bin/version", k.answer);
        UpdateCheckParams p = params(k.answer.empty() ? closedBase : server_.base());
        // Left alone, the text keeps its English default, which the first case relies on.
        if (!k.internetFailed.isEmpty())
            p.Strings.InternetFailed = k.internetFailed;
        // Values from an earlier check. They must come back unchanged in the failed results, so
        // that an error doesn't wipe out what the user could already see.
        p.Known.LatestInternalVersion = 999;
        p.Known.LatestCheckVersion = QStringLiteral("0.9. B");
        p.Known.NewsXml = "<earlier/>";
        const Outcome out = run(p);

        EXPECT_TRUE(out.succeeded.empty());
        ASSERT_EQ(out.failed.size(), 1u);
        EXPECT_TRUE(out.finishedLast);
        const UpdateCheckResults& r = out.failed.front();
        EXPECT_EQ(r.State, TUpdateState::usError);
        EXPECT_EQ(r.ErrorText, k.reason);
        EXPECT_EQ(r.LatestInternalVersion, 999);
        EXPECT_EQ(r.LatestCheckVersion, QStringLiteral("0.9. B"));
        EXPECT_EQ(r.NewsXml, QByteArray("<earlier/>"));
        // The wait is one day and not the CheckPeriod of 3.
        EXPECT_EQ(r.DateNextCheck, kNow + 1) << "a failed check is due again a day later";
    }
}

TEST_F(UpdateCheckJobTest, AnInterruptedCheckHandsNothingBack) {
    struct Case {
        const char* name;
        bool forced;
        int answerDelayMs;
        int requests;
    };
    const Case cases[] = {
        {"during the delay", false, 0, 0},
        // The server has the request; the stop ends it, and the failed check is stored.
        {"during its request", true, 3000, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Both cases share one settings directory, and the last check asks whether DateCheck
        // exists, so values from the case before must go.
        SettingsStore(kRegPath).clear();
        LoopbackServer::Reply answer;
        answer.body = "quenby-app\tq\t1.1\tB\t1000\t1000\r\n";
        answer.delayMs = k.answerDelayMs;
        server_.serve("/cgi-bin/version", answer);
        // The server counts requests over the whole test, so each case looks at the increase since
        // this point.
        const int before = server_.totalRequests();
        UpdateCheckParams p = params(server_.base());
        p.Forced = k.forced;
        // The delay holds back only the check that isn't forced. The forced one sends its request
        // well before 20 seconds are over.
        p.DelaySeconds = 20;
        // Built here and not through run(), which returns only when the job has ended and so
        // leaves no moment to interrupt it.
        UpdateCheckJob job(p);
        Outcome out;
        listen(job, out);
        job.start();
        // The forced job is stopped only once its request has reached the server. The other gets a
        // full 300 ms, as its condition is never true, which puts the stop inside the delay.
        if (k.forced)
            testsupport::processEventsUntil(
                [&] { return server_.totalRequests() - before == k.requests; }, 2000);
        else
            testsupport::processEventsUntil([] { return false; }, 300);
        QElapsedTimer clock;
        clock.start();
        job.requestInterruption();
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return job.isFinished(); }, 2000));
        // Up to 20 seconds of delay or 3 seconds of waiting for the answer are still left, so
        // ending within one second shows that the stop cuts the wait short.
        EXPECT_LT(clock.elapsed(), 1000);
        EXPECT_TRUE(out.succeeded.empty());
        EXPECT_TRUE(out.failed.empty());
        EXPECT_EQ(out.finished, 1);
        EXPECT_EQ(server_.totalRequests() - before, k.requests);
        // A check that got as far as its request leaves its date behind, while one stopped during
        // the delay stores nothing.
        EXPECT_EQ(SettingsStore(kRegPath).hasValue(QStringLiteral("DateCheck")), k.requests > 0);
    }
}

} // namespace
