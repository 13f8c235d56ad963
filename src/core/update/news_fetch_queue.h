#pragma once

// The news window's HTTP client: one client whose requests run one after another on a thread of
// their own, so the window stays alive while a page or picture downloads and no two requests
// ever share the client at once.

#include "core/update/http_fetcher.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>

namespace update::ui {

class NewsFetchQueue : public QObject {
    Q_OBJECT
public:
    explicit NewsFetchQueue(const HttpSettings& settings, QObject* parent = nullptr);
    // Ends the running request and waits for the thread.
    ~NewsFetchQueue() override;

    // Queues a GET; finished() reports it with the number returned here.
    int request(const QString& url);
    // Drops every queued request that has not started; their results never arrive.
    void cancelQueued();
    // Queues a GET and runs the event loop until it has finished. Requests queued earlier run
    // first.
    HttpResult fetchAndWait(const QString& url);

Q_SIGNALS:
    void finished(int requestId, const update::HttpResult& result);

private:
    class Worker;
    QThread thread_;
    Worker* worker_ = nullptr;
    int nextId_ = 1;
    // Requests queued before this generation are skipped by the worker.
    std::shared_ptr<std::atomic<int>> generation_;
};

} // namespace update::ui
