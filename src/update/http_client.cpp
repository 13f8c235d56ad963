/*
 * Fetches web addresses into memory without blocking. The client makes one fetch object per
 * request; the fetch sends it, gathers the body under a size cap, follows redirects itself and is
 * bounded by timers. Success, failure, time-out and cancel all end in report(), which emits the
 * single result and schedules the fetch for deletion. The done flag lets the first outcome win.
 */
#include "update/http_client.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace update {

namespace {

constexpr int kRedirectLimit = 5;
constexpr int kFirstFailingStatus = 400;

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isWebScheme(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

QString tooLarge(qint64 cap) {
    return QStringLiteral("the answer is larger than %1 bytes").arg(cap);
}

// A negative time is raised to 0, which makes the timer fire on the next turn of the event loop.
QTimer* bound(QObject* parent, int ms) {
    auto* timer = new QTimer(parent);
    timer->setSingleShot(true);
    timer->setInterval(std::max(ms, 0));
    return timer;
}

QNetworkRequest requestFor(const QUrl& url, const HttpSettings& settings) {
    QNetworkRequest request(url);
    // Redirects are followed here, not by Qt, so that each target's scheme is checked and
    // https may lead to http as well.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    if (!settings.cookies) {
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    }
    // Nothing is cached between checks: every request reaches the server.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("Accept", "*/*");
    if (!settings.userAgent.isEmpty())
        request.setHeader(QNetworkRequest::UserAgentHeader, settings.userAgent);
    // These come last because setRawHeader() replaces a header of the same name, so the settings
    // can override the Accept value above.
    for (const auto& [name, value] : settings.headers)
        request.setRawHeader(name, value);
    return request;
}

} // namespace

HttpFetch::HttpFetch(QNetworkAccessManager* network, const QUrl& url, const HttpSettings& settings,
                     QObject* parent)
    : QObject(parent), network_(network), settings_(settings),
      redirectsLeft_(settings.followRedirects ? std::clamp(settings.maxRedirects, 0, kRedirectLimit)
                                              : 0) {
    connectTimer_ = bound(this, settings.connectTimeoutMs);
    transferTimer_ = bound(this, settings.transferTimeoutMs);
    connect(connectTimer_, &QTimer::timeout, this,
            [this] { fail(QStringLiteral("no connection within the connect time-out")); });
    connect(transferTimer_, &QTimer::timeout, this,
            [this] { fail(QStringLiteral("the transfer took longer than its time-out")); });
    if (settings.readTimeoutMs > 0) {
        readTimer_ = bound(this, settings.readTimeoutMs);
        connect(readTimer_, &QTimer::timeout, this,
                [this] { fail(QStringLiteral("no data within the read time-out")); });
    }
    // Started once per fetch, so this bound covers the whole chain of redirects; send() restarts
    // the connect and read timers for each request.
    transferTimer_->start();
    send(url);
}

void HttpFetch::send(const QUrl& url) {
    QNetworkReply* reply = network_->get(requestFor(url, settings_));
    reply->setParent(this);
    reply_ = reply;
    // Drops the body of a redirect answer, so that the result holds just the last response's.
    result_.body.clear();
    // Once the request is out, only the transfer bound and the optional read bound still apply.
    connect(reply, &QNetworkReply::requestSent, connectTimer_, &QTimer::stop);
    connect(reply, &QNetworkReply::metaDataChanged, this, &HttpFetch::headersArrived);
    connect(reply, &QNetworkReply::readyRead, this, &HttpFetch::received);
    connect(reply, &QNetworkReply::finished, this, &HttpFetch::replyFinished);
    connectTimer_->start();
    if (readTimer_)
        readTimer_->start();
}

// The delay gives the caller time to connect to finished(). No reply or timers exist on this path,
// which is why fail() and report() test for them.
HttpFetch::HttpFetch(const QString& error, QObject* parent) : QObject(parent) {
    QTimer::singleShot(0, this, [this, error] { fail(error); });
}

void HttpFetch::cancel() {
    fail(QStringLiteral("aborted"));
}

// An announced length over the cap fails the request before its body is loaded; without a length,
// received() does the counting.
void HttpFetch::headersArrived() {
    if (readTimer_)
        readTimer_->start();
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > settings_.maxBodyBytes)
        fail(tooLarge(settings_.maxBodyBytes));
}

// The size is tested before appending, so the kept body never exceeds the cap; a body of exactly
// the cap passes.
void HttpFetch::received() {
    if (readTimer_)
        readTimer_->start();
    const QByteArray data = reply_->readAll();
    if (result_.body.size() + data.size() > settings_.maxBodyBytes) {
        fail(tooLarge(settings_.maxBodyBytes));
        return;
    }
    result_.body.append(data);
}

// True means the answer has been dealt with, also when that meant failing. With redirects switched
// off a 302 is an ordinary answer and is reported with its own status.
bool HttpFetch::followRedirect(int status) {
    if (!settings_.followRedirects || !isRedirect(status) ||
        !reply_->hasRawHeader(QByteArrayLiteral("Location")))
        return false;
    // Location may be relative, so it is resolved against the current address: "/b" keeps the
    // scheme and host and replaces the path.
    const QUrl target = reply_->url().resolved(QUrl::fromEncoded(reply_->rawHeader("Location")));
    if (!isWebScheme(target)) {
        fail(QStringLiteral("only http and https addresses are fetched"));
        return true;
    }
    // With a limit of 5, five redirects are followed and the sixth fails.
    if (redirectsLeft_ == 0) {
        fail(QStringLiteral("more than %1 redirects")
                 .arg(std::clamp(settings_.maxRedirects, 0, kRedirectLimit)));
        return true;
    }
    --redirectsLeft_;
    disconnect(reply_, nullptr, this, nullptr);
    // We are still inside a signal of this reply, so it must not be deleted on the spot.
    reply_->deleteLater();
    send(target);
    return true;
}

void HttpFetch::replyFinished() {
    if (done_)
        return;
    // Takes what is left in the reply. This can break the cap and report the failure, hence the
    // second test of done_.
    received();
    if (done_)
        return;
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (followRedirect(status))
        return;
    result_.status = status;
    // The HTTP status goes before Qt's own error, so a 404 reads "HTTP status 404". Status 0 means
    // no HTTP answer came, and Qt's error text explains why.
    if (status >= kFirstFailingStatus)
        result_.error = QStringLiteral("HTTP status %1").arg(status);
    else if (reply_->error() != QNetworkReply::NoError)
        result_.error = reply_->errorString();
    else
        result_.ok = true;
    result_.finalUrl = reply_->url().toString();
    report();
}

// Status and address are read before the reply is aborted. What arrived of the body stays in the
// result.
void HttpFetch::fail(const QString& error) {
    if (done_)
        return;
    if (reply_) {
        result_.status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result_.finalUrl = reply_->url().toString();
        // Its own end must not report a second time.
        disconnect(reply_, nullptr, this, nullptr);
        reply_->abort();
    }
    result_.ok = false;
    result_.error = error;
    report();
}

// done_ is set before the signal, so a handler that calls cancel() does not cause a second report.
// The deletion waits for the event loop, so the object outlives its own signal.
void HttpFetch::report() {
    done_ = true;
    for (QTimer* timer : {connectTimer_, transferTimer_, readTimer_})
        if (timer)
            timer->stop();
    deleteLater();
    Q_EMIT finished(result_);
}

HttpClient::HttpClient(HttpSettings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), network_(new QNetworkAccessManager(this)) {
    // Lets the result travel through queued connections.
    qRegisterMetaType<update::HttpResult>();
}

// Handlers still get their "aborted" results during destruction. The fetches are then deleted
// directly, taking the replies they own along, since their deleteLater() would come too late.
HttpClient::~HttpClient() {
    cancelAll();
    // The replies go before the manager that made them.
    qDeleteAll(findChildren<HttpFetch*>(Qt::FindDirectChildrenOnly));
}

// Never returns null: a refused address also gives a fetch, which reports its failure later
// through finished().
HttpFetch* HttpClient::get(const QString& url) {
    const QUrl address(url);
    if (!isWebScheme(address))
        return new HttpFetch(QStringLiteral("only http and https addresses are fetched"), this);
    return new HttpFetch(network_, address, settings_, this);
}

void HttpClient::cancelAll() {
    // The list is a snapshot, so a request that a handler starts in answer to a cancel is not
    // cancelled with the others.
    const auto fetches = findChildren<HttpFetch*>(Qt::FindDirectChildrenOnly);
    for (HttpFetch* fetch : fetches)
        fetch->cancel();
}

} // namespace update
