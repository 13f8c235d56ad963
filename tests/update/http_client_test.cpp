/*
 * Drives HttpClient against real sockets on the loopback interface and checks both what the client
 * reports and what the server received. Each test sets up its routes, then calls fetch(), which
 * turns the event loop on the test's thread until the finished signal delivers a result. The
 * server's handlers run on other threads, so what they observe travels back through the locked
 * Seen map. The time-out tests also measure elapsed time, to show which bound ended the wait.
 */
#include "update/http_client.h"

#include "loopback_server.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <QTimer>

#include <map>
#include <mutex>
#include <optional>
#include <string>

using namespace update;
using testsupport::LoopbackServer;

namespace {

// Runs one request to its end with the event loop turning.
HttpResult fetch(HttpClient& client, const QString& url, HttpFetch** running = nullptr) {
    std::optional<HttpResult> result;
    HttpFetch* request = client.get(url);
    // Handed out before the event loop turns, so that a timer firing during the wait can already
    // reach the request.
    if (running)
        *running = request;
    // The connection is made after get() returns, so this relies on finished being emitted later,
    // from the event loop.
    QObject::connect(request, &HttpFetch::finished,
                     [&](const HttpResult& arrived) { result = arrived; });
    // 40 s lies beyond the client's default 30 s bound, so the client's own time-out is reported
    // before this wait gives up. If it does give up, the test records a failure and gets a default
    // result.
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return result.has_value(); }, 40000));
    return result.value_or(HttpResult{});
}

// What the server's thread saw of a request, read on the test's thread.
class Seen {
public:
    void set(const std::string& name, const std::string& value) {
        std::lock_guard lock(mutex_);
        values_[name] = value;
    }
    // Returns a copy made under the lock. A name that was never set gives an empty string, the
    // same as a header that arrived empty.
    std::string get(const std::string& name) const {
        std::lock_guard lock(mutex_);
        const auto found = values_.find(name);
        return found == values_.end() ? std::string() : found->second;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> values_;
};

class HttpClientTest : public ::testing::Test {
protected:
    // Requests report through the event loop, which needs the application object before a client
    // is made.
    void SetUp() override { testsupport::ensureCoreApplication(); }
};

} // namespace

TEST_F(HttpClientTest, GetsTheBodyWithTheRequestHeaders) {
    LoopbackServer server;
    Seen seen;
    server.handleWith("/page", [&](const httplib::Request& request, httplib::Response& response) {
        for (const char* header : {"User-Agent", "Accept"})
            seen.set(header, request.get_header_value(header));
        // The body holds a zero byte, so the length 5 is given explicitly here and in the
        // comparison; without it both would stop after the "a".
        response.set_content(std::string("a\0b\r\n", 5), "text/plain");
    });
    HttpSettings settings;
    settings.userAgent = "QuenbyTest/1";
    settings.headers = {{"Accept", "text/html, */*"}};
    HttpClient fetcher(settings);
    const HttpResult result = fetch(fetcher, server.url("/page"));
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, QByteArray("a\0b\r\n", 5));
    EXPECT_EQ(seen.get("User-Agent"), "QuenbyTest/1");
    EXPECT_EQ(seen.get("Accept"), "text/html, */*");
}

TEST_F(HttpClientTest, KeepsCookiesFromOneRequestToTheNext) {
    LoopbackServer server;
    Seen seen;
    server.handleWith("/login", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("Set-Cookie", "session=42; Path=/");
        response.set_content("ok", "text/plain");
    });
    server.handleWith("/next", [&](const httplib::Request& request, httplib::Response& response) {
        seen.set("Cookie", request.get_header_value("Cookie"));
        response.set_content("ok", "text/plain");
    });
    // One client makes both requests, since the cookie has to outlive the first. Only the name and
    // value are expected back, not the Path attribute.
    HttpClient fetcher;
    ASSERT_TRUE(fetch(fetcher, server.url("/login")).ok);
    ASSERT_TRUE(fetch(fetcher, server.url("/next")).ok);
    EXPECT_EQ(seen.get("Cookie"), "session=42");
}

TEST_F(HttpClientTest, FollowsAtMostFiveRedirectsOverHttpOnly) {
    LoopbackServer server;
    // /hop0 to /hop5 each redirect to the next number and /hop6 answers. Starting at /hop1
    // therefore takes five redirects, the most allowed, and starting at /hop0 takes six.
    for (int i = 0; i < 6; ++i) {
        LoopbackServer::Reply hop;
        hop.status = 302;
        hop.location = "/hop" + std::to_string(i + 1);
        server.serve("/hop" + std::to_string(i), hop);
    }
    server.serve("/hop6", "arrived");
    LoopbackServer::Reply toFile;
    toFile.status = 302;
    toFile.location = "file:///etc/passwd";
    server.serve("/tofile", toFile);

    HttpClient fetcher;
    const HttpResult five = fetch(fetcher, server.url("/hop1"));
    ASSERT_TRUE(five.ok) << five.error.toStdString();
    EXPECT_EQ(five.body, "arrived");
    EXPECT_TRUE(five.finalUrl.endsWith(QStringLiteral("/hop6")));

    EXPECT_FALSE(fetch(fetcher, server.url("/hop0")).ok) << "six redirects are too many";
    const HttpResult file = fetch(fetcher, server.url("/tofile"));
    EXPECT_FALSE(file.ok);
    // The password file has a line starting with "root:", so finding it in the body would show
    // that the redirect had read a local file.
    EXPECT_FALSE(file.body.contains("root:"));
    EXPECT_FALSE(fetch(fetcher, QStringLiteral("file:///etc/passwd")).ok);
    EXPECT_FALSE(fetch(fetcher, QStringLiteral("ftp://127.0.0.1/x")).ok);
}

TEST_F(HttpClientTest, ErrorStatusesAndOversizedBodiesFail) {
    LoopbackServer server;
    server.serve("/missing", "<html>Not here</html>", 404);
    server.serve("/server-error", "oops", 500);
    server.serve("/big", std::string(2000, 'x'));
    server.serve("/fits", std::string(1000, 'x'));
    HttpSettings settings;
    // The limit is inclusive: /fits, with exactly 1000 bytes, must pass, while /big, with 2000,
    // must fail.
    settings.maxBodyBytes = 1000;
    HttpClient fetcher(settings);
    const HttpResult missing = fetch(fetcher, server.url("/missing"));
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.status, 404);
    EXPECT_FALSE(fetch(fetcher, server.url("/server-error")).ok);
    EXPECT_FALSE(fetch(fetcher, server.url("/big")).ok);
    EXPECT_TRUE(fetch(fetcher, server.url("/fits")).ok);
}

TEST_F(HttpClientTest, ASilentServerEndsInTheTimeOutAndAnAbortEndsAtOnce) {
    testsupport::SilentServer silent;
    HttpSettings settings;
    settings.transferTimeoutMs = 1500;
    // The server took the connection: only the transfer's bound ends the wait, not the connect
    // time-out, which is shorter.
    settings.connectTimeoutMs = 500;
    HttpClient timed(settings);
    QElapsedTimer clock;
    clock.start();
    const HttpResult stalled = fetch(timed, silent.url("/x"));
    EXPECT_FALSE(stalled.ok);
    EXPECT_EQ(stalled.error, QStringLiteral("the transfer took longer than its time-out"));
    EXPECT_LT(clock.elapsed(), 5000);

    HttpClient aborted; // the default 30 s bound
    HttpFetch* running = nullptr;
    bool reportedInCancel = false;
    // Fires inside fetch()'s event loop, by which time running is set. The flag is copied right
    // after cancel() returns, so a report that came only later would leave reportedInCancel false.
    QTimer::singleShot(300, [&] {
        bool reported = false;
        QObject::connect(running, &HttpFetch::finished, [&] { reported = true; });
        running->cancel();
        reportedInCancel = reported;
    });
    clock.restart();
    const HttpResult result = fetch(aborted, silent.url("/x"), &running);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, QStringLiteral("aborted"));
    EXPECT_TRUE(reportedInCancel) << "a cancel reports before it returns";
    // Far below the 30 s bound, so only the cancel at 300 ms can have ended the request in time.
    EXPECT_LT(clock.elapsed(), 2500);
}

TEST_F(HttpClientTest, ReadTimeOutEndsAStalledTransfer) {
    LoopbackServer server;
    LoopbackServer::Reply slow;
    slow.body = "late";
    slow.delayMs = 3000;
    server.serve("/slow", slow);
    HttpSettings settings;
    settings.readTimeoutMs = 800;
    HttpClient fetcher(settings);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(fetch(fetcher, server.url("/slow")).ok);
    // The reply is held back for 3000 ms, so ending before 2800 shows that the 800 ms read
    // time-out stopped the transfer, not the late answer.
    EXPECT_LT(clock.elapsed(), 2800);
}
