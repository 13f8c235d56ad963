#include "update/updater_thread.h"

#include "update/check_state.h"
#include "update/update_version.h"
#include "update/version_protocol.h"
#include "util/codepage.h"

#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <deque>
#include <exception>

namespace update {

namespace {

// Checks of the whole process run one after another.
std::mutex& UpdateCheckLock() {
    static std::mutex lock;
    return lock;
}

// Steps that worker threads hand to the GUI thread. The GUI thread runs them from its event
// loop, or directly while it waits for a worker to end, so a worker never waits on a GUI
// thread that waits for it.
class GuiThreadCalls {
public:
    static GuiThreadCalls& instance() {
        static GuiThreadCalls calls;
        return calls;
    }

    // Worker thread: queues the step, wakes the GUI thread through wakeTarget and waits.
    void run(QObject* wakeTarget, const std::function<void()>& step) {
        Call call{step, false, {}};
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(&call);
            // Posted under the lock the GUI thread takes before it looks at the queue, so the
            // hand-over is ordered for the thread sanitizer too, which cannot see Qt's own locks.
            QMetaObject::invokeMethod(wakeTarget, "runGuiThreadSteps", Qt::QueuedConnection);
        }
        changed_.notify_all();
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return call.done; });
        if (call.error)
            std::rethrow_exception(call.error);
    }

    // Worker thread: has the GUI thread run `step` later, without waiting for it; posted under
    // the lock for the same reason as above.
    void post(QObject* target, std::function<void()> step) {
        std::lock_guard lock(mutex_);
        QMetaObject::invokeMethod(
            target,
            [step = std::move(step)] {
                { std::lock_guard ordered(instance().mutex_); }
                step();
            },
            Qt::QueuedConnection);
    }

    // GUI thread: runs every queued step.
    void runPending() {
        std::unique_lock lock(mutex_);
        while (!queue_.empty()) {
            Call* call = queue_.front();
            queue_.pop_front();
            lock.unlock();
            try {
                call->step();
            } catch (...) {
                call->error = std::current_exception();
            }
            lock.lock();
            call->done = true;
            changed_.notify_all();
        }
    }

    // GUI thread: runs queued steps until the flag is set.
    void runUntil(const bool& flag) {
        std::unique_lock lock(mutex_);
        while (!flag) {
            if (!queue_.empty()) {
                lock.unlock();
                runPending();
                lock.lock();
                continue;
            }
            changed_.wait(lock);
        }
    }

    void set(bool& flag) {
        {
            std::lock_guard lock(mutex_);
            flag = true;
        }
        changed_.notify_all();
    }

    bool get(const bool& flag) {
        std::lock_guard lock(mutex_);
        return flag;
    }

private:
    struct Call {
        std::function<void()> step;
        bool done = false;
        std::exception_ptr error;
    };
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Call*> queue_;
};

} // namespace

TUpdaterThread::TUpdaterThread(TUpdateVersion* component, int delaySeconds, bool forced)
    : component_(component), delaySeconds_(delaySeconds), forced_(forced) {
    DelayTimer = new QTimer(this);
    DelayTimer->setInterval(kDelayTickMs);
    connect(DelayTimer, &QTimer::timeout, this,
            [this] { DelayRemainingMs = std::max(0, DelayRemainingMs - kDelayTickMs); });
}

TUpdaterThread::~TUpdaterThread() {
    Terminate();
    WaitFor();
}

void TUpdaterThread::Start() {
    thread_ = std::thread([this] { threadMain(); });
}

void TUpdaterThread::Terminate() {
    {
        std::lock_guard lock(stopMutex_);
        terminated_ = true;
    }
    http_.abort();
    stopSignal_.notify_all();
}

void TUpdaterThread::WaitFor() {
    if (!thread_.joinable())
        return;
    GuiThreadCalls::instance().runUntil(ended_);
    thread_.join();
}

bool TUpdaterThread::Finished() const {
    return GuiThreadCalls::instance().get(ended_);
}

void TUpdaterThread::runGuiThreadSteps() {
    GuiThreadCalls::instance().runPending();
}

void TUpdaterThread::synchronize(const std::function<void()>& step) {
    GuiThreadCalls::instance().run(this, step);
}

void TUpdaterThread::threadMain() {
    {
        // A worker stopped while another check holds the lock goes on without it: every stop
        // point then ends it at once. Waiting on would keep the GUI thread, which waits for this
        // worker, from running the timer the other check's delay counts down with.
        std::unique_lock lock(UpdateCheckLock(), std::defer_lock);
        while (!lock.try_lock()) {
            std::unique_lock stopLock(stopMutex_);
            if (stopSignal_.wait_for(stopLock, std::chrono::milliseconds(kLockPollMs),
                                     [this] { return terminated_.load(); }))
                break;
        }
        Execute();
    }
    try {
        synchronize([this] {
            if (component_)
                component_->CheckDone(*this);
        });
    } catch (...) {
        // The component's handlers failed; the worker still ends.
    }
    GuiThreadCalls::instance().set(ended_);
}

void TUpdaterThread::Execute() {
    results_ = {};
    try {
        synchronize([this] { CopySettingsIn(); });
        runCheck();
    } catch (...) {
        results_.ErrorText = strings_.UnknownError;
    }
    GuiThreadCalls::instance().post(DelayTimer, [timer = DelayTimer] { timer->stop(); });
    if (terminated_)
        results_.State = TUpdateState::usCancelled;
    try {
        synchronize([this] { CopyResultsOut(); });
    } catch (...) {
        // Nothing is left to report it to.
    }
}

void TUpdaterThread::runCheck() {
    CheckResults& r = results_;
    r.State = TUpdateState::usLatestVersion;
    r.ServerContacted = false;
    if (r.LatestInternalVersion > inputs_.CurrentInternalVersion)
        r.State = TUpdateState::usOptionalUpdate;
    if (r.LatestCriticalVersion > inputs_.CurrentInternalVersion)
        r.State = TUpdateState::usOldVersion;

    wasDue_ = IsCheckDue();
    if (!wasDue_ && !forced_)
        return;
    if (WaitDelay())
        return;

    r.ServerContacted = true;
    try {
        const QByteArray answer =
            inputs_.VersionPath.isEmpty()
                ? QByteArray()
                : HttpGetText(versionRequestUrl(
                      inputs_.VersionPath,
                      {inputs_.ProgramID, inputs_.CurrentVersion, inputs_.CurrentBuild,
                       inputs_.CurrentInternalVersion, inputs_.UserHash}));
        if (r.State != TUpdateState::usError && !terminated_) {
            if (trimmedBytes(answer).isEmpty()) {
                r.State = TUpdateState::usError;
                r.ErrorText = strings_.VersionFileIncorrect;
            } else {
                const VersionAnswer parsed =
                    parseAnswerLine(findProgramLine(answer, inputs_.ProgramID));
                r.LatestVersion = parsed.LatestVersion;
                r.LatestBuild = parsed.LatestBuild;
                if (parsed.LatestInternalVersion)
                    r.LatestInternalVersion = *parsed.LatestInternalVersion;
                if (parsed.LatestCriticalVersion)
                    r.LatestCriticalVersion = *parsed.LatestCriticalVersion;
                if (!parsed.valid) {
                    r.State = TUpdateState::usError;
                    r.ErrorText = strings_.VersionFileParsingError;
                } else {
                    if (!parsed.NewsUrl.isEmpty()) {
                        // A news document that cannot be fetched keeps the earlier one.
                        const HttpResult news = http_.get(QString::fromLatin1(parsed.NewsUrl));
                        if (news.ok)
                            r.NewsXml = news.body;
                    }
                    if (!terminated_) {
                        ResolveState();
                        r.LatestCheckVersion = codepage::fromLegacy(r.LatestVersion) +
                                               QStringLiteral(". ") +
                                               codepage::fromLegacy(r.LatestBuild);
                    }
                }
            }
        }
    } catch (...) {
        SaveCheckResult();
        throw;
    }
    SaveCheckResult();
}

void TUpdaterThread::CopySettingsIn() {
    if (!component_)
        return;
    TUpdateVersion& c = *component_;
    inputs_ = {c.VersionPath(),    c.WhatsNewPath(), c.ReasonsPath(),
               c.RegPath(),        c.UserHash(),     c.ProgramID(),
               c.CurrentVersion(), c.CurrentBuild(), c.CurrentInternalVersion(),
               c.CheckPeriod(),    c.clock()};
    results_.DateCheck = c.DateCheck;
    results_.DateNextCheck = c.DateNextCheck;
    results_.LatestCheckVersion = c.LatestCheckVersion;
    results_.LatestInternalVersion = c.LatestInternalVersion;
    results_.LatestCriticalVersion = c.LatestCriticalVersion;
    results_.NewsXml = c.NewsXml;
    // The worker's own client takes the component's settings; the component's is never used.
    http_.setSettings(component_->wwwUpdateVersion());
    strings_ = c.LanguageStrings();
}

void TUpdaterThread::CopyResultsOut() {
    if (!component_)
        return;
    TUpdateVersion& c = *component_;
    c.ErrorText = results_.ErrorText;
    c.LatestInternalVersion = results_.LatestInternalVersion;
    c.LatestCriticalVersion = results_.LatestCriticalVersion;
    c.LatestCheckVersion = results_.LatestCheckVersion;
    c.DateCheck = results_.DateCheck;
    c.DateNextCheck = results_.DateNextCheck;
    c.HistoryText = results_.HistoryText;
    c.ReasonsText = results_.ReasonsText;
    c.State = terminated_ ? TUpdateState::usCancelled : results_.State;
    c.ServerContacted = results_.ServerContacted;
    c.NewsXml = results_.NewsXml;
}

bool TUpdaterThread::IsCheckDue() const {
    if (results_.DateNextCheck == 0)
        return true;
    const double now = inputs_.now ? inputs_.now() : systemNow();
    // A last check in the future comes from a clock that was set ahead: check again rather than
    // wait for that date.
    if (results_.DateCheck > now)
        return true;
    return datePart(now) >= datePart(results_.DateNextCheck);
}

bool TUpdaterThread::WaitDelay() {
    if (forced_)
        return false;
    DelayRemainingMs = std::clamp(delaySeconds_, 0, INT_MAX / 1000) * 1000;
    GuiThreadCalls::instance().post(DelayTimer, [timer = DelayTimer] { timer->start(); });
    std::unique_lock lock(stopMutex_);
    while (DelayRemainingMs != 0) {
        stopSignal_.wait_for(lock, std::chrono::milliseconds(kStopPollMs),
                             [this] { return terminated_.load(); });
        if (terminated_)
            return true;
    }
    return false;
}

QByteArray TUpdaterThread::HttpGetText(const QString& address) {
    HttpResult result = http_.get(address);
    if (!result.ok) {
        results_.State = TUpdateState::usError;
        results_.ErrorText = strings_.InternetFailed;
        return {}; // an error page is never taken for the text
    }
    return std::move(result.body);
}

void TUpdaterThread::ResolveState() {
    CheckResults& r = results_;
    r.State = TUpdateState::usLatestVersion;
    if (inputs_.CurrentInternalVersion < r.LatestCriticalVersion)
        r.State = TUpdateState::usOldVersion;
    else if (inputs_.CurrentInternalVersion < r.LatestInternalVersion)
        r.State = TUpdateState::usOptionalUpdate;
    if (r.State == TUpdateState::usOptionalUpdate || r.State == TUpdateState::usOldVersion) {
        r.HistoryText = HttpGetText(inputs_.WhatsNewPath);
        r.ReasonsText = HttpGetText(inputs_.ReasonsPath);
    }
}

void TUpdaterThread::SaveCheckResult() {
    if (inputs_.RegPath.trimmed().isEmpty())
        return;
    CheckResults& r = results_;
    const double now = inputs_.now ? inputs_.now() : systemNow();
    CheckRecord record;
    r.DateCheck = now;
    r.DateNextCheck = now;
    if (r.State != TUpdateState::usError) {
        r.DateNextCheck = now + inputs_.CheckPeriod;
        record.withNumbers = true;
        record.LatestCheckVersion = r.LatestCheckVersion;
        record.LatestInternalVersion = r.LatestInternalVersion;
        record.LatestCriticalVersion = r.LatestCriticalVersion;
    }
    if (r.DateNextCheck == now)
        r.DateNextCheck = now + 1;
    record.DateCheck = r.DateCheck;
    record.DateNextCheck = r.DateNextCheck;
    if (!writeCheckRecord(inputs_.RegPath, record))
        r.ErrorText = strings_.CantWriteToRegistry;
}

} // namespace update
