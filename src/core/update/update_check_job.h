#pragma once

// One version check as a job: it takes everything it needs as one value, runs on a thread of its
// own, and hands its outcome back as one value through succeeded() or failed(). Asked to stop, it
// ends at its next stop point and hands nothing back. Checks of the whole process take turns
// through one lock.
//
// The job lives on the thread that made it, whose event loop must run: the start-up delay counts
// down on a timer there, and the outcome and finished() arrive there. The check itself never
// waits for that thread, so that thread may block in wait().

#include "core/update/check_data.h"
#include "core/update/curl_fetcher.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

class QTimer;

namespace update {

class UpdateCheckJob : public QObject {
    Q_OBJECT
public:
    static constexpr int kDelayTickMs = 200;
    static constexpr int kStopPollMs = 500;
    static constexpr int kLockPollMs = 20;

    explicit UpdateCheckJob(UpdateCheckParams params, QObject* parent = nullptr);
    // Asks the check to stop and waits for its thread.
    ~UpdateCheckJob() override;

    const UpdateCheckParams& params() const { return params_; }

    void start();
    // Any thread. The check ends at its next stop point, a running request at once, and no
    // outcome is handed back, also when the check had already ended and its outcome was still
    // on its way.
    void requestInterruption();
    bool isInterruptionRequested() const { return interrupted_; }
    // Returns when the check's thread has ended.
    void wait();
    // The check has ended and finished() has been emitted, after the outcome if there was one.
    bool isFinished() const { return finished_; }

Q_SIGNALS:
    // The version is known: from the server, or from the stored numbers when the check was not
    // due. ErrorText may still say that the answer could not be stored.
    void succeeded(const update::UpdateCheckResults& results);
    // The check could not learn the version (State usError); ErrorText says why. The dates say
    // when it failed; the numbers are the known ones.
    void failed(const update::UpdateCheckResults& results);
    // The last signal of every job, of an interrupted one too.
    void finished();

private:
    void threadMain();
    UpdateCheckResults execute();
    void runCheck(UpdateCheckResults& r);
    bool isCheckDue(const UpdateCheckResults& r) const;
    bool waitDelay();
    QByteArray httpGetText(const QString& address, UpdateCheckResults& r);
    void resolveState(UpdateCheckResults& r);
    void saveCheckResult(UpdateCheckResults& r);
    // Check's thread: has the job's own thread run `step` later.
    void post(std::function<void()> step);
    // The job's thread: runs the oldest step posted.
    Q_INVOKABLE void runPosted();
    void deliver(std::optional<UpdateCheckResults> outcome);

    const UpdateCheckParams params_;
    CurlFetcher http_;
    QTimer* delayTimer_ = nullptr;
    std::atomic<int> delayRemainingMs_{0};

    std::thread thread_;
    std::atomic<bool> interrupted_{false};
    std::mutex stopMutex_;
    std::condition_variable stopSignal_;
    // The steps on their way to the job's thread. They pass under this lock, not inside Qt's
    // posted event, so the hand-over is ordered for the thread sanitizer too, which cannot see
    // Qt's own locks: the event only says that a step waits.
    std::mutex handOver_;
    std::deque<std::function<void()>> posted_;
    bool finished_ = false;
};

} // namespace update
