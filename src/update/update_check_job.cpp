/*
 * Carries one version check through a chain of callbacks on the event loop. At its turn takeTurn()
 * fills r_ from the known results, then delivers them, waits on the timer or goes straight to
 * askServer(). From there the path is version answer, news, state, texts and conclude(), each step
 * adding to r_ and leaving an error in r_.State. deliver() ends the check, frees its place in the
 * process-wide queue and posts the outcome.
 */
#include "update/update_check_job.h"

#include "core/util/codepage.h"
#include "update/check_state.h"
#include "update/version_protocol.h"

#include <algorithm>
#include <climits>
#include <deque>

namespace update {

namespace {

// The checks of the whole process, the running one first.
std::deque<UpdateCheckJob*>& checkQueue() {
    // The queue does not own its jobs; each leaves it at the latest in its destructor. There is no
    // lock, so all jobs must live on one thread.
    static std::deque<UpdateCheckJob*> queue;
    return queue;
}

} // namespace

UpdateCheckJob::UpdateCheckJob(UpdateCheckParams params, QObject* parent)
    : QObject(parent), params_(std::move(params)), http_(new HttpClient(params_.Http, this)) {
    delay_.setSingleShot(true);
    connect(&delay_, &QTimer::timeout, this, &UpdateCheckJob::askServer);
}

// A cancelled request may not have reported yet, so the job also leaves the queue here; a dangling
// pointer at the front would block later checks. Qt drops a delivery posted to a destroyed object.
UpdateCheckJob::~UpdateCheckJob() {
    requestInterruption();
    leaveQueue();
}

double UpdateCheckJob::now() const {
    return params_.Now ? params_.Now() : systemNow();
}

void UpdateCheckJob::start() {
    if (phase_ != Phase::NotStarted)
        return;
    phase_ = Phase::Queued;
    checkQueue().push_back(this);
    if (checkQueue().front() == this)
        takeTurn();
}

// Ends a waiting check directly. While a continuation runs, running_ is empty and the flag alone
// does the work, as get() tests it before the next request. A job not yet started is only marked.
void UpdateCheckJob::requestInterruption() {
    if (interrupted_)
        return;
    interrupted_ = true;
    switch (phase_) {
    case Phase::Queued:
    case Phase::Delayed:
        delay_.stop();
        deliver(std::nullopt);
        break;
    case Phase::Asking:
        // The request fails at once, and the check ends through its failure.
        if (running_)
            running_->cancel();
        break;
    case Phase::NotStarted:
    case Phase::Ended:
        break;
    }
}

// A posted call can come late, when the job has ended or another is first, so both are tested
// again.
void UpdateCheckJob::takeTurn() {
    if (phase_ != Phase::Queued || checkQueue().empty() || checkQueue().front() != this)
        return;
    const UpdateCheckResults& known = params_.Known;
    r_.DateCheck = known.DateCheck;
    r_.DateNextCheck = known.DateNextCheck;
    r_.LatestCheckVersion = known.LatestCheckVersion;
    r_.LatestInternalVersion = known.LatestInternalVersion;
    r_.LatestCriticalVersion = known.LatestCriticalVersion;
    r_.NewsXml = known.NewsXml;
    r_.State = TUpdateState::usLatestVersion;
    r_.ServerContacted = false;
    if (r_.LatestInternalVersion > params_.CurrentInternalVersion)
        r_.State = TUpdateState::usOptionalUpdate;
    if (r_.LatestCriticalVersion > params_.CurrentInternalVersion)
        r_.State = TUpdateState::usOldVersion;

    // Needs the dates already copied into r_. It is set for forced checks too, as the scheduler
    // reads it when deciding on the dialog.
    r_.WasDue = isCheckDue();
    if (!r_.WasDue && !params_.Forced) {
        deliver(r_);
        return;
    }
    if (params_.Forced) {
        askServer();
        return;
    }
    phase_ = Phase::Delayed;
    // The clamp keeps the milliseconds within int: 5 gives 5000, a negative delay gives 0, and
    // anything above 2147483 seconds is cut to that.
    delay_.start(std::clamp(params_.DelaySeconds, 0, INT_MAX / 1000) * 1000);
}

bool UpdateCheckJob::isCheckDue() const {
    if (r_.DateNextCheck == 0)
        return true;
    const double moment = now();
    // A last check in the future comes from a clock that was set ahead: check again rather than
    // wait for that date.
    if (r_.DateCheck > moment)
        return true;
    // Date parts are compared, so a check set for 101.5 is due from the start of day 101.
    return datePart(moment) >= datePart(r_.DateNextCheck);
}

void UpdateCheckJob::get(const QString& address, std::function<void(const HttpResult&)> next) {
    // No request begins after an interruption; the continuation runs at once with an aborted
    // result, so the chain still reaches its end.
    if (interrupted_) {
        HttpResult stopped;
        stopped.error = QStringLiteral("aborted");
        next(stopped);
        return;
    }
    HttpFetch* fetch = http_->get(address);
    running_ = fetch;
    connect(fetch, &HttpFetch::finished, this,
            [this, next = std::move(next)](const HttpResult& result) {
                // Cleared first, because next() may begin another request and set it again.
                running_ = nullptr;
                next(result);
            });
}

void UpdateCheckJob::getText(const QString& address, std::function<void(QByteArray)> next) {
    get(address, [this, next = std::move(next)](const HttpResult& result) {
        if (!result.ok) {
            r_.State = TUpdateState::usError;
            r_.ErrorText = params_.Strings.InternetFailed;
            // The chain goes on with empty bytes, while the error stays in r_.State.
            next({});
            return;
        }
        next(result.body);
    });
}

void UpdateCheckJob::askServer() {
    phase_ = Phase::Asking;
    r_.ServerContacted = true;
    const UpdateCheckParams& p = params_;
    if (p.VersionPath.isEmpty()) {
        versionArrived({});
        return;
    }
    getText(versionRequestUrl(p.VersionPath, {p.ProgramID, p.CurrentVersion, p.CurrentBuild,
                                              p.CurrentInternalVersion, p.UserHash}),
            [this](const QByteArray& answer) { versionArrived(answer); });
}

void UpdateCheckJob::versionArrived(const QByteArray& answer) {
    // Tested before the empty answer, since a failed request arrives empty too and would lose its
    // own error text.
    if (r_.State == TUpdateState::usError || interrupted_) {
        conclude();
        return;
    }
    if (trimmedBytes(answer).isEmpty()) {
        r_.State = TUpdateState::usError;
        r_.ErrorText = params_.Strings.VersionFileIncorrect;
        conclude();
        return;
    }
    const VersionAnswer parsed = parseAnswerLine(findProgramLine(answer, params_.ProgramID));
    r_.LatestVersion = parsed.LatestVersion;
    r_.LatestBuild = parsed.LatestBuild;
    if (parsed.LatestInternalVersion)
        r_.LatestInternalVersion = *parsed.LatestInternalVersion;
    if (parsed.LatestCriticalVersion)
        r_.LatestCriticalVersion = *parsed.LatestCriticalVersion;
    if (!parsed.valid) {
        r_.State = TUpdateState::usError;
        r_.ErrorText = params_.Strings.VersionFileParsingError;
        conclude();
        return;
    }
    if (parsed.NewsUrl.isEmpty()) {
        newsArrived();
        return;
    }
    // A news document that cannot be fetched keeps the earlier one.
    get(QString::fromLatin1(parsed.NewsUrl), [this](const HttpResult& news) {
        if (news.ok)
            r_.NewsXml = news.body;
        newsArrived();
    });
}

void UpdateCheckJob::newsArrived() {
    if (interrupted_) {
        conclude();
        return;
    }
    resolveState();
}

// Works from the fresh numbers, critical first: with 10 critical and 12 latest, an installed 9 is
// usOldVersion, 11 is usOptionalUpdate and 12 is usLatestVersion. The texts are fetched only for
// an update, one after the other, as running_ holds a single request. A failure of either makes
// the whole check an error.
void UpdateCheckJob::resolveState() {
    r_.State = TUpdateState::usLatestVersion;
    if (params_.CurrentInternalVersion < r_.LatestCriticalVersion)
        r_.State = TUpdateState::usOldVersion;
    else if (params_.CurrentInternalVersion < r_.LatestInternalVersion)
        r_.State = TUpdateState::usOptionalUpdate;
    if (r_.State != TUpdateState::usOptionalUpdate && r_.State != TUpdateState::usOldVersion) {
        textsArrived();
        return;
    }
    getText(params_.WhatsNewPath, [this](QByteArray history) {
        r_.HistoryText = std::move(history);
        getText(params_.ReasonsPath, [this](QByteArray reasons) {
            r_.ReasonsText = std::move(reasons);
            textsArrived();
        });
    });
}

void UpdateCheckJob::textsArrived() {
    r_.LatestCheckVersion = codepage::fromLegacy(r_.LatestVersion) + QStringLiteral(". ") +
                            codepage::fromLegacy(r_.LatestBuild);
    conclude();
}

// Saving comes first because it still changes the dates, and perhaps ErrorText, in the r_ that
// deliver() copies.
void UpdateCheckJob::conclude() {
    saveCheckResult();
    deliver(r_);
}

// After a success the next check is CheckPeriod days away and the numbers go into the record;
// after an error only the dates do. A blank RegPath leaves r_ as it is.
void UpdateCheckJob::saveCheckResult() {
    if (params_.RegPath.trimmed().isEmpty())
        return;
    const double moment = now();
    CheckRecord record;
    r_.DateCheck = moment;
    r_.DateNextCheck = moment;
    if (r_.State != TUpdateState::usError) {
        r_.DateNextCheck = moment + params_.CheckPeriod;
        record.withNumbers = true;
        record.LatestCheckVersion = r_.LatestCheckVersion;
        record.LatestInternalVersion = r_.LatestInternalVersion;
        record.LatestCriticalVersion = r_.LatestCriticalVersion;
    }
    // Holds after an error or with a period of 0. Both wait one day, so a failure at 100.5 sets
    // 101.5.
    if (r_.DateNextCheck == moment)
        r_.DateNextCheck = moment + 1;
    record.DateCheck = r_.DateCheck;
    record.DateNextCheck = r_.DateNextCheck;
    if (!writeCheckRecord(params_.RegPath, record))
        r_.ErrorText = params_.Strings.CantWriteToRegistry;
}

void UpdateCheckJob::deliver(std::optional<UpdateCheckResults> outcome) {
    phase_ = Phase::Ended;
    leaveQueue();
    // Handed over on the next turn of the event loop, so that a handler may end the job's owner
    // and the job with it; a job that is gone by then hands nothing over.
    QMetaObject::invokeMethod(
        this,
        [this, outcome = std::move(outcome)] {
            finished_ = true;
            // A handler of the outcome may delete the job, so this guards the last signal.
            const QPointer<UpdateCheckJob> alive(this);
            if (outcome && !interrupted_) {
                if (outcome->State == TUpdateState::usError)
                    Q_EMIT failed(*outcome);
                else
                    Q_EMIT succeeded(*outcome);
            }
            if (alive)
                Q_EMIT finished();
        },
        Qt::QueuedConnection);
}

void UpdateCheckJob::leaveQueue() {
    std::deque<UpdateCheckJob*>& queue = checkQueue();
    const auto found = std::find(queue.begin(), queue.end(), this);
    if (found == queue.end())
        return;
    // Worked out before erase() invalidates the iterator.
    const bool wasFirst = found == queue.begin();
    queue.erase(found);
    // Posted, not called, so that the next check does not start inside this job's ending or
    // destructor.
    if (wasFirst && !queue.empty())
        QMetaObject::invokeMethod(queue.front(), &UpdateCheckJob::takeTurn, Qt::QueuedConnection);
}

} // namespace update
