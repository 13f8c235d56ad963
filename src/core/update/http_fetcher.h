#pragma once

// GET of an address into memory, behind a small interface so the version check, the news and
// the tests share one client. Requests run on the caller's thread; abort() may be called from
// any thread and ends a running request within about a second.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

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

class HttpFetcher {
public:
    virtual ~HttpFetcher() = default;
    virtual void setSettings(const HttpSettings& settings) = 0;
    virtual const HttpSettings& settings() const = 0;
    // Only http and https addresses are fetched, redirects included. A status of 400 or above,
    // a body over the cap, a time-out or an abort make the request fail.
    virtual HttpResult get(const QString& url) = 0;
    virtual void abort() = 0;
};

} // namespace update
