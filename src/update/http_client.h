#pragma once

// GET of an address into memory on Qt Network, shared by the version check, the news and the
// tests. A request value goes in (the address, with the client's settings), a handler comes out:
// it reports once through finished() and can be cancelled. Everything runs on the thread of the
// client, whose event loop must turn; nothing ever waits.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class QUrl;

namespace update {

struct HttpSettings {
    // A request never hangs: connecting and the whole transfer have upper bounds. A read
    // time-out of 0 leaves only those bounds.
    int connectTimeoutMs = 10000;
    int transferTimeoutMs = 30000;
    int readTimeoutMs = 0;
    bool followRedirects = true;
    int maxRedirects = 5; // capped at 5 whatever is asked
    bool cookies = true;
    qint64 maxBodyBytes = 4 * 1024 * 1024; // a larger body is a failed request
    QByteArray userAgent;
    // Request headers as name and value, for example Accept or Connection.
    QList<QPair<QByteArray, QByteArray>> headers;
};

struct HttpResult {
    bool ok = false;
    int status = 0;   // the last response's HTTP status; 0 when none arrived
    QByteArray body;  // what arrived, also of a failed request
    QString error;    // why the request failed, for logs and tests
    QString finalUrl; // the address after redirects
};

// One request on its way. It belongs to its client and deletes itself once it has reported.
class HttpFetch : public QObject {
    Q_OBJECT
public:
    // Ends the request as failed ("aborted"); finished() comes before this returns, unless it
    // has come already.
    void cancel();
    bool isFinished() const { return done_; }

Q_SIGNALS:
    void finished(const update::HttpResult& result);

private:
    friend class HttpClient;
    HttpFetch(QNetworkAccessManager* network, const QUrl& url, const HttpSettings& settings,
              QObject* parent);
    // A request that never went out: it fails on the next turn of the event loop.
    HttpFetch(const QString& error, QObject* parent);

    void send(const QUrl& url);
    void received();
    void headersArrived();
    // A redirect answer: the next request goes out, or the fetch fails. False for any other.
    bool followRedirect(int status);
    void replyFinished();
    void fail(const QString& error);
    void report();

    QNetworkAccessManager* network_ = nullptr;
    HttpSettings settings_;
    int redirectsLeft_ = 0;
    QPointer<QNetworkReply> reply_;
    QTimer* connectTimer_ = nullptr;
    QTimer* transferTimer_ = nullptr;
    QTimer* readTimer_ = nullptr;
    HttpResult result_;
    bool done_ = false;
};

class HttpClient : public QObject {
    Q_OBJECT
public:
    // One network access manager per client: cookies and connections carry over from one
    // request to the next.
    explicit HttpClient(HttpSettings settings = {}, QObject* parent = nullptr);
    ~HttpClient() override;

    void setSettings(const HttpSettings& settings) { settings_ = settings; }
    const HttpSettings& settings() const { return settings_; }

    // Only http and https addresses are fetched, redirects included. A status of 400 or above,
    // a body over the cap, a time-out or a cancel make the request fail.
    HttpFetch* get(const QString& url);
    // Cancels every request on its way.
    void cancelAll();

private:
    HttpSettings settings_;
    QNetworkAccessManager* network_ = nullptr;
};

} // namespace update
