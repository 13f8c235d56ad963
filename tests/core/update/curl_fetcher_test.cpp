/*
 * Drives CurlFetcher against HTTP servers on the loopback interface and checks the result, the
 * headers sent and the elapsed time. Handlers copy what the server saw into local variables, which
 * are read once the blocking get has returned. Failure cases look at ok, while the status stays
 * available for an HTTP error. The timing tests use generous upper bounds that still lie below the
 * time the transfer would take if the limit under test did nothing.
 */
#include "core/update/curl_fetcher.h"

#include "loopback_server.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <thread>

using namespace update;
using testsupport::LoopbackServer;

TEST(CurlFetcher, GetsTheBodyWithTheRequestHeaders) {
    LoopbackServer server;
    std::string agent, accept;
    server.handleWith("/page", [&](const httplib::Request& request, httplib::Response& response) {
        agent = request.get_header_value("User-Agent");
        accept = request.get_header_value("Accept");
        // The explicit length of 5 carries the embedded NUL and the CRLF; a plain C string would
        // end after "a". The expected body is built the same way, so truncation or newline
        // conversion would show.
        response.set_content(std::string("a\0b\r\n", 5), "text/plain");
    });
    HttpSettings settings;
    settings.userAgent = "QuenbyTest/1";
    settings.headers = {{"Accept", "text/html, */*"}};
    CurlFetcher fetcher(settings);
    const HttpResult result = fetcher.get(server.url("/page"));
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, QByteArray("a\0b\r\n", 5));
    EXPECT_EQ(agent, "QuenbyTest/1");
    EXPECT_EQ(accept, "text/html, */*");
}

TEST(CurlFetcher, KeepsCookiesFromOneRequestToTheNext) {
    LoopbackServer server;
    std::string cookieSeen;
    server.handleWith("/login", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("Set-Cookie", "session=42; Path=/");
        response.set_content("ok", "text/plain");
    });
    server.handleWith("/next", [&](const httplib::Request& request, httplib::Response& response) {
        cookieSeen = request.get_header_value("Cookie");
        response.set_content("ok", "text/plain");
    });
    // Both requests must go through this one fetcher, since the cookie is carried in its state.
    // Only the name and value come back; the Path attribute does not.
    CurlFetcher fetcher;
    ASSERT_TRUE(fetcher.get(server.url("/login")).ok);
    ASSERT_TRUE(fetcher.get(server.url("/next")).ok);
    EXPECT_EQ(cookieSeen, "session=42");
}

TEST(CurlFetcher, FollowsAtMostFiveRedirectsOverHttpOnly) {
    LoopbackServer server;
    // Builds a chain in which hop i redirects to hop i+1, up to /hop5 pointing at /hop6. Starting
    // at /hop1 therefore takes five redirects and starting at /hop0 takes six, which tests both
    // sides of the limit with one set of replies.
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

    CurlFetcher fetcher;
    const HttpResult five = fetcher.get(server.url("/hop1"));
    ASSERT_TRUE(five.ok) << five.error.toStdString();
    EXPECT_EQ(five.body, "arrived");
    EXPECT_TRUE(five.finalUrl.endsWith(QStringLiteral("/hop6")));

    EXPECT_FALSE(fetcher.get(server.url("/hop0")).ok) << "six redirects are too many";
    // The scheme limit has to hold for redirect targets as well as for the URL passed in. The body
    // check shows that no file content reached the caller even in the failed result.
    const HttpResult file = fetcher.get(server.url("/tofile"));
    EXPECT_FALSE(file.ok);
    EXPECT_FALSE(file.body.contains("root:"));
    EXPECT_FALSE(fetcher.get(QStringLiteral("file:///etc/passwd")).ok);
    EXPECT_FALSE(fetcher.get(QStringLiteral("ftp://127.0.0.1/x")).ok);
}

TEST(CurlFetcher, ErrorStatusesAndOversizedBodiesFail) {
    LoopbackServer server;
    server.serve("/missing", "<html>Not here</html>", 404);
    server.serve("/server-error", "oops", 500);
    server.serve("/big", std::string(2000, 'x'));
    server.serve("/fits", std::string(1000, 'x'));
    HttpSettings settings;
    // The limit is inclusive: a body of exactly 1000 bytes passes, one of 2000 fails.
    settings.maxBodyBytes = 1000;
    CurlFetcher fetcher(settings);
    const HttpResult missing = fetcher.get(server.url("/missing"));
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.status, 404);
    EXPECT_FALSE(fetcher.get(server.url("/server-error")).ok);
    EXPECT_FALSE(fetcher.get(server.url("/big")).ok);
    EXPECT_TRUE(fetcher.get(server.url("/fits")).ok);
}

TEST(CurlFetcher, ASilentServerEndsInTheTimeOutAndAnAbortEndsAtOnce) {
    testsupport::SilentServer silent;
    HttpSettings settings;
    settings.transferTimeoutMs = 1500;
    CurlFetcher timed(settings);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(timed.get(silent.url("/x")).ok);
    // The bound leaves room for a slow machine yet is far below the default 30 s, so passing shows
    // that the 1500 ms setting took effect.
    EXPECT_LT(clock.elapsed(), 5000);

    CurlFetcher aborted; // the default 30 s bound
    // get blocks this thread, so the abort has to come from another one. The 300 ms pause gives
    // the request time to start.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        aborted.abort();
    });
    clock.restart();
    const HttpResult result = aborted.get(silent.url("/x"));
    // Joined before the checks, because destroying a thread that is still joinable would terminate
    // the program.
    stopper.join();
    EXPECT_FALSE(result.ok);
    EXPECT_LT(clock.elapsed(), 2500);
    EXPECT_FALSE(aborted.get(silent.url("/y")).ok) << "an abort holds until reset";
}

TEST(CurlFetcher, ReadTimeOutEndsAStalledTransfer) {
    LoopbackServer server;
    LoopbackServer::Reply slow;
    slow.body = "late";
    slow.delayMs = 3000;
    server.serve("/slow", slow);
    HttpSettings settings;
    settings.readTimeoutMs = 800;
    CurlFetcher fetcher(settings);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(fetcher.get(server.url("/slow")).ok);
    // The reply is held back for 3000 ms, so finishing within 2800 ms means the 800 ms read limit
    // ended the transfer, not the arrival of the answer.
    EXPECT_LT(clock.elapsed(), 2800);
}
