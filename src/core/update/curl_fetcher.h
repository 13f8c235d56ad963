#pragma once

// The HTTP client on libcurl. One handle per fetcher, kept between requests so that cookies and
// connections carry over from one request to the next.

#include "core/update/http_fetcher.h"

#include <atomic>
#include <memory>

namespace update {

class CurlFetcher : public HttpFetcher {
public:
    CurlFetcher();
    explicit CurlFetcher(const HttpSettings& settings);
    ~CurlFetcher() override;
    CurlFetcher(const CurlFetcher&) = delete;
    CurlFetcher& operator=(const CurlFetcher&) = delete;

    void setSettings(const HttpSettings& settings) override { settings_ = settings; }
    const HttpSettings& settings() const override { return settings_; }
    HttpResult get(const QString& url) override;
    // Ends the running request (and any later one until the next reset()) as failed.
    void abort() override { aborted_ = true; }
    void reset() { aborted_ = false; }

private:
    struct Handle;
    struct Transfer;
    HttpSettings settings_;
    std::unique_ptr<Handle> handle_;
    std::atomic<bool> aborted_{false};
};

} // namespace update
