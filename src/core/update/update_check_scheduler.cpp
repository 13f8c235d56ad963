/*
 * Runs version checks one job at a time and turns each outcome into signals, a rebuilt news list
 * and sometimes a dialog. The setters fill the fields; StartCheck ends the earlier job, merges the
 * stored state into lastCheck_ and hands both to a new UpdateCheckJob, whose signals bring the
 * results to CheckDone. The flags loading_ and inOwnerCreateHook_ hold back checks while the host
 * sets its values. regPath_ has to be set before a check starts, because the stored state is
 * looked up by it.
 */
#include "core/update/update_check_scheduler.h"

#include "core/i18n/lang_texts.h"
#include "core/update/check_state.h"
#include "core/update/update_check_job.h"

namespace update {

namespace {

// Sets a flag for the length of a scope, also when an exception passes.
class FlagScope {
public:
    // Leaving the scope writes false, not the earlier value, so with two nested scopes on one flag
    // the inner one would already clear it.
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
};

} // namespace

UpdateCheckScheduler::UpdateCheckScheduler(QObject* parent) : QObject(parent) {}

UpdateCheckScheduler::~UpdateCheckScheduler() {
    // Raised before the job is stopped, so that a CheckDone running from here on opens no dialog.
    destroying_ = true;
    stopJob();
    SaveCheckPeriod();
}

// Cuts every character up to U+0020 from both ends, control characters included, and keeps inner
// ones: for " \tab c\n" begin stops at 2 and end at 6, which gives "ab c". A blank value ends with
// begin equal to end and comes out empty.
QString UpdateCheckScheduler::trimmedSetting(const QString& value) {
    qsizetype begin = 0;
    qsizetype end = value.size();
    while (begin < end && value[begin].unicode() <= u' ')
        ++begin;
    while (end > begin && value[end - 1].unicode() <= u' ')
        --end;
    return value.mid(begin, end - begin);
}

void UpdateCheckScheduler::setActive(bool active) {
    if (active == active_)
        return;
    active_ = active;
    // Inside OwnerCreateHook the value is just stored, since the hook ends with CheckOnSchedule
    // itself; a start here would launch a job that is stopped again right after. Switching off
    // leaves a running job alone.
    if (!inOwnerCreateHook_)
        CheckOnSchedule();
}

void UpdateCheckScheduler::setCheckInterval(int seconds) {
    if (seconds > 0)
        checkInterval_ = seconds;
}

void UpdateCheckScheduler::setCheckPeriod(int days) {
    if (loading_ || checkPeriodList_.hasDaysCount(days))
        checkPeriod_ = days;
}

void UpdateCheckScheduler::setRegPath(const QString& value) {
    regPath_ = trimmedSetting(value);
    // The news list was given its key when CheckDone created it, so a changed path has to be
    // passed on.
    if (news_)
        news_->setKey(regPath_);
}

void UpdateCheckScheduler::setLanguage(const QString& language) {
    if (language == language_)
        return;
    language_ = language;
    if (news_) {
        news_->ChangeLanguage(language_);
        NotifyNews();
    }
}

void UpdateCheckScheduler::loadStoredProperties(
    const std::function<void(UpdateCheckScheduler&)>& setters) {
    FlagScope loading(loading_);
    setters(*this);
}

void UpdateCheckScheduler::OwnerCreateHook(const std::function<void()>& ownerCreate) {
    FlagScope inHook(inOwnerCreateHook_);
    if (ownerCreate)
        ownerCreate();
    // Comes after ownerCreate because the record is made from the name and version set there.
    WriteProgramRecord();
    CheckOnSchedule();
}

void UpdateCheckScheduler::CheckOnSchedule() {
    if (loading_ || !active_)
        return;
    StartCheck(checkInterval_, false);
}

// Goes past CheckOnSchedule, so it works while active_ is false.
void UpdateCheckScheduler::CheckNow() {
    StartCheck(0, true);
}

void UpdateCheckScheduler::StartCheck(int delaySeconds, bool forced) {
    // The stopped job may have stored an answer; the new one starts from the stored state.
    stopJob();
    LoadCheckState();
    lastCheck_.State = TUpdateState::usChecking;

    UpdateCheckParams params;
    params.VersionPath = versionPath_;
    params.WhatsNewPath = whatsNewPath_;
    params.ReasonsPath = reasonsPath_;
    params.RegPath = regPath_;
    params.UserHash = userHash_;
    params.ProgramID = programId_;
    params.CurrentVersion = currentVersion_;
    params.CurrentBuild = currentBuild_;
    params.CurrentInternalVersion = currentInternalVersion_;
    // Read after LoadCheckState, which may have replaced checkPeriod_ with the stored period.
    params.CheckPeriod = checkPeriod_;
    params.Known = lastCheck_;
    params.Http = http_;
    params.Strings = languageStrings_;
    params.DelaySeconds = delaySeconds;
    params.Forced = forced;
    params.Now = clock_;

    job_ = std::make_unique<UpdateCheckJob>(std::move(params));
    connect(job_.get(), &UpdateCheckJob::succeeded, this, &UpdateCheckScheduler::CheckDone);
    connect(job_.get(), &UpdateCheckJob::failed, this, &UpdateCheckScheduler::CheckDone);
    connect(job_.get(), &UpdateCheckJob::finished, this, [this, job = job_.get()] {
        if (job->isInterruptionRequested())
            lastCheck_.State = TUpdateState::usCancelled;
    });
    job_->start();
}

// Waits before the reset so the job is not destroyed while it works. A job that has already ended
// is still held by job_ and is dropped here too, its state becoming usCancelled whatever it was;
// StartCheck then sets usChecking.
void UpdateCheckScheduler::stopJob() {
    if (!job_)
        return;
    job_->requestInterruption();
    job_->wait();
    job_.reset();
    lastCheck_.State = TUpdateState::usCancelled;
}

void UpdateCheckScheduler::LoadCheckState() {
    const StoredCheckState stored = readCheckState(regPath_);
    UpdateCheckResults& last = lastCheck_;
    // A value missing from the settings keeps the one in memory, here and below. Fields not
    // listed, such as NewsXml, stay as the last check left them.
    last.DateNextCheck = stored.DateNextCheck.value_or(last.DateNextCheck);
    checkPeriod_ = stored.CheckPeriod.value_or(checkPeriod_);
    last.DateCheck = stored.DateCheck.value_or(last.DateCheck);
    last.LatestCheckVersion = stored.LatestCheckVersion.value_or(last.LatestCheckVersion);
    last.LatestInternalVersion = stored.LatestInternalVersion.value_or(last.LatestInternalVersion);
    last.LatestCriticalVersion = stored.LatestCriticalVersion.value_or(last.LatestCriticalVersion);
}

void UpdateCheckScheduler::ShowCheckDialog() {
    if (dialogHost_)
        dialogHost_->showFor(*this);
}

void UpdateCheckScheduler::SaveCheckPeriod() {
    writeCheckPeriod(regPath_, checkPeriod_);
}

void UpdateCheckScheduler::WriteProgramRecord() {
    writeProgramRecord(programName_, currentVersion_, currentInternalVersion_);
}

void UpdateCheckScheduler::CheckDone(const UpdateCheckResults& results) {
    lastCheck_ = results;
    // The handlers may change the last check (a new one starts), so it is read afresh each time.
    const UpdateCheckResults& last = lastCheck_;
    // One try covers all the steps, so a handler that throws also skips those after it, the news
    // included.
    try {
        if (!last.ErrorText.isEmpty())
            Q_EMIT OnError(last.ErrorText);
        if (last.State == TUpdateState::usOptionalUpdate ||
            last.State == TUpdateState::usOldVersion)
            Q_EMIT OnNewVersionExist();
        if (last.ServerContacted)
            Q_EMIT OnCheckFinished();
        if (!news_) {
            news_ = std::make_unique<TProgramMessages>(this, regPath_, language_);
            // Reads clock_ at each call, so a clock set later reaches the news as well.
            news_->setClock([this] { return clock_(); });
        }
        news_->LoadNews(last.NewsXml);
        NotifyNews();
        Q_EMIT newsDocumentReceived(last.NewsXml);
        const bool dialogShowing = dialogHost_ && dialogHost_->isShowing();
        // The dialog opens by itself just for usOldVersion on a due check; one already showing is
        // refreshed after any outcome.
        if (((last.State == TUpdateState::usOldVersion && last.WasDue) || dialogShowing) &&
            !destroying_)
            ShowCheckDialog();
    } catch (...) {
        // A handler failed; the check has still ended.
    }
}

void UpdateCheckScheduler::NotifyNews() {
    Q_EMIT OnReceiveProgramNews(news_.get());
    // Tested after the first signal, so its handlers can receive null when no check has ended yet.
    if (!news_)
        return;
    Q_EMIT OnUpdateProgramNewsInterface(news_.get());
    news_->SaveAll();
}

void UpdateCheckScheduler::applyTexts(const std::function<QString(int key)>& text) {
    languageStrings_.applyTexts(text);
    checkPeriodList_.applyTexts(text);
}

void UpdateCheckScheduler::applyLanguage() {
    applyTexts([](int key) { return i18n::text(key); });
}

} // namespace update
