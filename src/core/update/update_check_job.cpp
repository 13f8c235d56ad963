/*
 * Decides whether a version check is due, asks the server, compares its numbers with the running
 * version and stores the dates of the check. A std::thread carries the work from threadMain() down
 * to saveCheckResult(), filling one results value that starts from the known numbers. What belongs
 * to the job's own thread, the delay timer and the signals, is reached through post(). A stop
 * request sets a flag, aborts the HTTP client and wakes the waits, so the check unwinds through
 * its normal returns.
 */
#include "core/update/update_check_job.h"

#include "core/update/check_state.h"
#include "core/update/version_protocol.h"
#include "core/util/codepage.h"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <climits>

namespace update {

namespace {

// Checks of the whole process run one after another.
std::mutex& UpdateCheckLock() {
    static std::mutex lock;
    return lock;
}

} // namespace

UpdateCheckJob::UpdateCheckJob(UpdateCheckParams params, QObject* parent)
    : QObject(parent), params_(std::move(params)), http_(params_.Http) {
    delayTimer_ = new QTimer(this);
    delayTimer_->setInterval(kDelayTickMs);
    connect(delayTimer_, &QTimer::timeout, this,
            [this] { delayRemainingMs_ = std::max(0, delayRemainingMs_ - kDelayTickMs); });
}

UpdateCheckJob::~UpdateCheckJob() {
    requestInterruption();
    wait();
}

void UpdateCheckJob::start() {
    thread_ = std::thread([this] { threadMain(); });
}

void UpdateCheckJob::requestInterruption() {
    {
        // Set under the lock so that a waiter cannot test the flag, miss the notify and then sleep
        // its full interval.
        std::lock_guard lock(stopMutex_);
        interrupted_ = true;
    }
    http_.abort();
    stopSignal_.notify_all();
}

void UpdateCheckJob::wait() {
    if (thread_.joinable())
        thread_.join();
}

void UpdateCheckJob::post(std::function<void()> step) {
    {
        // The step is queued before its event is posted, so the event finds it there; one event
        // per step keeps them in the order posted.
        std::lock_guard lock(handOver_);
        posted_.push_back(std::move(step));
    }
    QMetaObject::invokeMethod(this, "runPosted", Qt::QueuedConnection);
}

void UpdateCheckJob::runPosted() {
    std::function<void()> step;
    {
        std::lock_guard lock(handOver_);
        if (posted_.empty())
            return;
        step = std::move(posted_.front());
        posted_.pop_front();
    }
    // The step may end the job: nothing of it is touched afterwards.
    step();
}

void UpdateCheckJob::deliver(std::optional<UpdateCheckResults> outcome) {
    post([this, outcome = std::move(outcome)] {
        delayTimer_->stop();
        finished_ = true;
        // A handler may end the job's owner, and the job with it.
        const QPointer<UpdateCheckJob> alive(this);
        // Tested again here, because a stop may come after threadMain() has handed the outcome
        // over.
        if (outcome && !interrupted_) {
            if (outcome->State == TUpdateState::usError)
                Q_EMIT failed(*outcome);
            else
                Q_EMIT succeeded(*outcome);
        }
        if (alive)
            Q_EMIT finished();
    });
}

void UpdateCheckJob::threadMain() {
    std::optional<UpdateCheckResults> outcome;
    {
        // A job stopped while another check holds the lock goes on without it: every stop point
        // then ends it at once. Waiting on would keep the thread that waits for this job from
        // running the timer the other check's delay counts down with.
        std::unique_lock lock(UpdateCheckLock(), std::defer_lock);
        // Polls with try_lock every 20 ms, since a plain lock() could not be woken by a stop
        // request.
        while (!lock.try_lock()) {
            std::unique_lock stopLock(stopMutex_);
            if (stopSignal_.wait_for(stopLock, std::chrono::milliseconds(kLockPollMs),
                                     [this] { return interrupted_.load(); }))
                break;
        }
        outcome = execute();
    }
    if (interrupted_)
        outcome.reset();
    deliver(std::move(outcome));
}

UpdateCheckResults UpdateCheckJob::execute() {
    UpdateCheckResults r;
    const UpdateCheckResults& known = params_.Known;
    r.DateCheck = known.DateCheck;
    r.DateNextCheck = known.DateNextCheck;
    r.LatestCheckVersion = known.LatestCheckVersion;
    r.LatestInternalVersion = known.LatestInternalVersion;
    r.LatestCriticalVersion = known.LatestCriticalVersion;
    r.NewsXml = known.NewsXml;
    // An exception that leaves a std::thread's function ends the process, so a fault in the check
    // is turned into a text here.
    try {
        runCheck(r);
    } catch (...) {
        r.ErrorText = params_.Strings.UnknownError;
    }
    return r;
}

void UpdateCheckJob::runCheck(UpdateCheckResults& r) {
    const UpdateCheckParams& p = params_;
    // A first answer from the known numbers, which stands if no check is due. With version 100
    // running, known latest 120 and critical 90 give usOptionalUpdate; critical 110 gives
    // usOldVersion, since the later test wins.
    r.State = TUpdateState::usLatestVersion;
    r.ServerContacted = false;
    if (r.LatestInternalVersion > p.CurrentInternalVersion)
        r.State = TUpdateState::usOptionalUpdate;
    if (r.LatestCriticalVersion > p.CurrentInternalVersion)
        r.State = TUpdateState::usOldVersion;

    r.WasDue = isCheckDue(r);
    if (!r.WasDue && !p.Forced)
        return;
    // A stop during the delay returns before anything is stored, so the check stays as due as it
    // was.
    if (waitDelay())
        return;

    r.ServerContacted = true;
    try {
        const QByteArray answer =
            p.VersionPath.isEmpty()
                ? QByteArray()
                : httpGetText(versionRequestUrl(p.VersionPath,
                                                {p.ProgramID, p.CurrentVersion, p.CurrentBuild,
                                                 p.CurrentInternalVersion, p.UserHash}),
                              r);
        if (r.State != TUpdateState::usError && !interrupted_) {
            if (trimmedBytes(answer).isEmpty()) {
                r.State = TUpdateState::usError;
                r.ErrorText = p.Strings.VersionFileIncorrect;
            } else {
                const VersionAnswer parsed = parseAnswerLine(findProgramLine(answer, p.ProgramID));
                r.LatestVersion = parsed.LatestVersion;
                r.LatestBuild = parsed.LatestBuild;
                if (parsed.LatestInternalVersion)
                    r.LatestInternalVersion = *parsed.LatestInternalVersion;
                if (parsed.LatestCriticalVersion)
                    r.LatestCriticalVersion = *parsed.LatestCriticalVersion;
                if (!parsed.valid) {
                    r.State = TUpdateState::usError;
                    r.ErrorText = p.Strings.VersionFileParsingError;
                } else {
                    if (!parsed.NewsUrl.isEmpty()) {
                        // A news document that cannot be fetched keeps the earlier one.
                        const HttpResult news = http_.get(QString::fromLatin1(parsed.NewsUrl));
                        if (news.ok)
                            r.NewsXml = news.body;
                    }
                    if (!interrupted_) {
                        resolveState(r);
                        r.LatestCheckVersion = codepage::fromLegacy(r.LatestVersion) +
                                               QStringLiteral(". ") +
                                               codepage::fromLegacy(r.LatestBuild);
                    }
                }
            }
        }
    } catch (...) {
        saveCheckResult(r);
        throw;
    }
    saveCheckResult(r);
}

bool UpdateCheckJob::isCheckDue(const UpdateCheckResults& r) const {
    if (r.DateNextCheck == 0)
        return true;
    const double now = params_.Now ? params_.Now() : systemNow();
    // A last check in the future comes from a clock that was set ahead: check again rather than
    // wait for that date.
    if (r.DateCheck > now)
        return true;
    // Compares day parts rather than moments, so the time of day of the last check does not hold
    // back the next.
    return datePart(now) >= datePart(r.DateNextCheck);
}

bool UpdateCheckJob::waitDelay() {
    if (params_.Forced)
        return false;
    // DelaySeconds 3 gives 3000 ms, which the timer takes down in 15 ticks of 200. The clamp turns
    // a negative delay into none and keeps the product within int. The timer does not signal this
    // thread: the loop looks again every 500 ms, so the end of the delay may be noticed that much
    // later, while a stop wakes it at once.
    delayRemainingMs_ = std::clamp(params_.DelaySeconds, 0, INT_MAX / 1000) * 1000;
    post([this] { delayTimer_->start(); });
    std::unique_lock lock(stopMutex_);
    while (delayRemainingMs_ != 0) {
        stopSignal_.wait_for(lock, std::chrono::milliseconds(kStopPollMs),
                             [this] { return interrupted_.load(); });
        if (interrupted_)
            return true;
    }
    return false;
}

QByteArray UpdateCheckJob::httpGetText(const QString& address, UpdateCheckResults& r) {
    HttpResult result = http_.get(address);
    if (!result.ok) {
        r.State = TUpdateState::usError;
        r.ErrorText = params_.Strings.InternetFailed;
        return {}; // an error page is never taken for the text
    }
    return std::move(result.body);
}

// The critical number is tested first: version 5 with latest 8 and critical 6 is usOldVersion,
// with critical 4 usOptionalUpdate. The texts are fetched only for these two states, and both are
// requested even if the first fails. A failed fetch sets usError, which makes saveCheckResult()
// store the dates without the numbers.
void UpdateCheckJob::resolveState(UpdateCheckResults& r) {
    r.State = TUpdateState::usLatestVersion;
    if (params_.CurrentInternalVersion < r.LatestCriticalVersion)
        r.State = TUpdateState::usOldVersion;
    else if (params_.CurrentInternalVersion < r.LatestInternalVersion)
        r.State = TUpdateState::usOptionalUpdate;
    if (r.State == TUpdateState::usOptionalUpdate || r.State == TUpdateState::usOldVersion) {
        r.HistoryText = httpGetText(params_.WhatsNewPath, r);
        r.ReasonsText = httpGetText(params_.ReasonsPath, r);
    }
}

void UpdateCheckJob::saveCheckResult(UpdateCheckResults& r) {
    // With no place to store the record, the dates in r stay as they were too.
    if (params_.RegPath.trimmed().isEmpty())
        return;
    const double now = params_.Now ? params_.Now() : systemNow();
    CheckRecord record;
    r.DateCheck = now;
    r.DateNextCheck = now;
    // With now 45000.5 and a CheckPeriod of 7 the next date is 45007.5. After an error, or with a
    // period of 0, it would equal now, so the step below moves it to 45001.5.
    if (r.State != TUpdateState::usError) {
        r.DateNextCheck = now + params_.CheckPeriod;
        record.withNumbers = true;
        record.LatestCheckVersion = r.LatestCheckVersion;
        record.LatestInternalVersion = r.LatestInternalVersion;
        record.LatestCriticalVersion = r.LatestCriticalVersion;
    }
    if (r.DateNextCheck == now)
        r.DateNextCheck = now + 1;
    record.DateCheck = r.DateCheck;
    record.DateNextCheck = r.DateNextCheck;
    // A failed write changes only the text, so a version that was learned is still reported
    // through succeeded().
    if (!writeCheckRecord(params_.RegPath, record))
        r.ErrorText = params_.Strings.CantWriteToRegistry;
}

} // namespace update
