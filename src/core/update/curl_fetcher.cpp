/*
 * Runs one blocking GET at a time on a reused libcurl handle and turns the outcome into a single
 * result value. get() points the handle at a Transfer on its own stack; libcurl calls back into it
 * to collect the body and to ask whether to go on. The callbacks can only tell libcurl to stop, so
 * they leave flags saying why, and get() reads those before libcurl's own code. An abort stays in
 * force until reset().
 */
#include "core/update/curl_fetcher.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace update {

namespace {

constexpr long kRedirectLimit = 5;
constexpr long kFirstFailingStatus = 400;

// The global set-up must precede the first easy handle; call_once also makes a second fetcher
// built at the same time wait until it is done.
void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl keeps only the pointer to this list, so it has to live until the request is over; the
// lines themselves are copied on append.
struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    void add(const QByteArray& line) { list = curl_slist_append(list, line.constData()); }
};

} // namespace

struct CurlFetcher::Handle {
    CURL* curl = nullptr;
    Handle() : curl(curl_easy_init()) {}
    ~Handle() {
        if (curl)
            curl_easy_cleanup(curl);
    }
};

// What one request's callbacks share.
struct CurlFetcher::Transfer {
    const HttpSettings& settings;
    const std::atomic<bool>& aborted;
    QByteArray body;
    bool overCap = false;
    bool stoppedByCaller = false;
    bool readTimedOut = false;
    curl_off_t lastReceived = 0;
    std::chrono::steady_clock::time_point lastData = std::chrono::steady_clock::now();

    // A body of exactly maxBodyBytes still passes. With a cap of 1000 and 900 bytes held, a piece
    // of 100 is added, while one of 101 is refused whole and sets overCap.
    static size_t write(char* data, size_t size, size_t count, void* self) {
        auto* transfer = static_cast<Transfer*>(self);
        const size_t bytes = size * count;
        if (transfer->body.size() + qint64(bytes) > transfer->settings.maxBodyBytes) {
            transfer->overCap = true;
            return 0; // makes curl fail the transfer
        }
        transfer->body.append(data, qsizetype(bytes));
        return bytes;
    }

    // libcurl calls this during the transfer, about once a second when nothing moves, which bounds
    // how soon an abort or a read time-out is noticed. The silence is measured from the building
    // of the Transfer, so connecting counts too. With readTimeoutMs 5000 and the last change at 2
    // s, a call at 7.5 s ends the request.
    static int progress(void* self, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
        auto* transfer = static_cast<Transfer*>(self);
        if (transfer->aborted) {
            transfer->stoppedByCaller = true;
            return 1;
        }
        const auto now = std::chrono::steady_clock::now();
        if (received != transfer->lastReceived) {
            transfer->lastReceived = received;
            transfer->lastData = now;
        } else if (transfer->settings.readTimeoutMs > 0 &&
                   now - transfer->lastData >
                       std::chrono::milliseconds(transfer->settings.readTimeoutMs)) {
            transfer->readTimedOut = true;
            return 1;
        }
        return 0;
    }
};

CurlFetcher::CurlFetcher() : CurlFetcher(HttpSettings{}) {}

CurlFetcher::CurlFetcher(const HttpSettings& settings) : settings_(settings) {
    initCurlOnce();
    handle_ = std::make_unique<Handle>();
    if (handle_->curl && settings_.cookies)
        curl_easy_setopt(handle_->curl, CURLOPT_COOKIEFILE, ""); // cookies kept in memory
}

CurlFetcher::~CurlFetcher() = default;

HttpResult CurlFetcher::get(const QString& url) {
    HttpResult result;
    CURL* curl = handle_->curl;
    if (!curl) {
        result.error = QStringLiteral("the HTTP client could not be created");
        return result;
    }
    if (aborted_) {
        result.error = QStringLiteral("aborted");
        return result;
    }
    const QByteArray address = url.toUtf8();
    const QString scheme = url.section(u':', 0, 0).toLower();
    if (scheme != u"http" && scheme != u"https") {
        result.error = QStringLiteral("only http and https addresses are fetched");
        return result;
    }

    Transfer transfer{settings_, aborted_, {}};
    HeaderList headers;
    for (const auto& [name, value] : settings_.headers)
        headers.add(name + ": " + value);

    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, settings_.followRedirects ? 1L : 0L);
    // A setting of 9 becomes 5 and -3 becomes 0; the lower bound matters because libcurl reads -1
    // as no limit.
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS,
                     std::clamp(long(settings_.maxRedirects), 0L, kRedirectLimit));
    // Credentials never follow a redirect to another host (libcurl's default, stated here).
    curl_easy_setopt(curl, CURLOPT_UNRESTRICTED_AUTH, 0L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(settings_.connectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(settings_.transferTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Refuses a body whose announced length is over the cap before it is read; write() covers
    // lengths that are not announced.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(settings_.maxBodyBytes));
    curl_easy_setopt(curl, CURLOPT_USERAGENT,
                     settings_.userAgent.isEmpty() ? nullptr : settings_.userAgent.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Transfer::write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    // Without this libcurl never calls progress(), and neither a running abort nor the read
    // time-out would take effect.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Transfer::progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);

    const CURLcode code = curl_easy_perform(curl);
    // The handle outlives this call; nothing may point at this call's locals afterwards.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, nullptr);

    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    result.status = int(status);
    char* effective = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        result.finalUrl = QString::fromUtf8(effective);
    result.body = std::move(transfer.body);

    // The flags come first because a stop from a callback reaches `code` only as a general write
    // or callback error.
    if (transfer.overCap || code == CURLE_FILESIZE_EXCEEDED)
        result.error =
            QStringLiteral("the answer is larger than %1 bytes").arg(settings_.maxBodyBytes);
    else if (transfer.readTimedOut)
        result.error = QStringLiteral("no data within the read time-out");
    else if (transfer.stoppedByCaller)
        result.error = QStringLiteral("aborted");
    else if (code != CURLE_OK)
        result.error = QString::fromUtf8(curl_easy_strerror(code));
    else if (status >= kFirstFailingStatus)
        result.error = QStringLiteral("HTTP status %1").arg(status);
    else
        result.ok = true;
    return result;
}

} // namespace update
