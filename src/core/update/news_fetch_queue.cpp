/*
 * Passes GETs from the window's thread to a worker object on a second thread, whose event queue
 * keeps them in order. Each answer returns as a queued signal carrying the request's number. Both
 * threads share a generation counter: a request carries the value it was made under, and the
 * worker skips it once the counter has moved on.
 */
#include "core/update/news_fetch_queue.h"

#include "core/update/curl_fetcher.h"

#include <QEventLoop>
#include <QPointer>

#include <optional>

namespace update::ui {

// Lives on the queue's thread and owns the client there.
class NewsFetchQueue::Worker : public QObject {
    Q_OBJECT
public:
    Worker(const HttpSettings& settings, std::shared_ptr<std::atomic<int>> generation)
        : client_(settings), generation_(std::move(generation)) {}

    void run(int id, const QString& url, int generation) {
        // A request made at generation 0 is dropped after one cancelQueued() has raised the
        // counter to 1; one made afterwards carries 1 and runs.
        if (generation < generation_->load())
            return;
        Q_EMIT done(id, client_.get(url));
    }
    void abort() { client_.abort(); }

Q_SIGNALS:
    void done(int id, const update::HttpResult& result);

private:
    CurlFetcher client_;
    std::shared_ptr<std::atomic<int>> generation_;
};

NewsFetchQueue::NewsFetchQueue(const HttpSettings& settings, QObject* parent)
    : QObject(parent), generation_(std::make_shared<std::atomic<int>>(0)) {
    qRegisterMetaType<update::HttpResult>();
    // Made without a parent, since Qt cannot move an object that has one to another thread; the
    // thread's end deletes it.
    worker_ = new Worker(settings, generation_);
    worker_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    connect(worker_, &Worker::done, this, &NewsFetchQueue::finished, Qt::QueuedConnection);
    thread_.setObjectName(QStringLiteral("news downloads"));
    thread_.start();
}

NewsFetchQueue::~NewsFetchQueue() {
    // Queued requests are voided before the running one is aborted, so the worker does not start
    // the next in between.
    cancelQueued();
    worker_->abort();
    thread_.quit();
    thread_.wait();
}

int NewsFetchQueue::request(const QString& url) {
    const int id = nextId_++;
    const int generation = generation_->load();
    QMetaObject::invokeMethod(
        worker_, [worker = worker_, id, url, generation] { worker->run(id, url, generation); },
        Qt::QueuedConnection);
    return id;
}

void NewsFetchQueue::cancelQueued() {
    ++*generation_;
}

HttpResult NewsFetchQueue::fetchAndWait(const QString& url) {
    QEventLoop loop;
    std::optional<HttpResult> result;
    const int id = nextId_++;
    const auto connection =
        connect(this, &NewsFetchQueue::finished, &loop, [&](int done, const HttpResult& answer) {
            if (done != id)
                return;
            result = answer;
            loop.quit();
        });
    // This request must run even when queued requests are cancelled meanwhile.
    QMetaObject::invokeMethod(
        worker_,
        [worker = worker_, id, url, generation = generation_] {
            worker->run(id, url, generation->load());
        },
        Qt::QueuedConnection);
    // Answers to other requests also arrive during this loop; only the one with this id ends it.
    while (!result)
        loop.exec();
    disconnect(connection);
    return *result;
}

} // namespace update::ui

#include "news_fetch_queue.moc"
