/*
 * Decides when version checks run and turns their results into signals, program news and the
 * dialog. startCheck() drops the present job, reads the stored state into lastCheck_, gives a new
 * job copies of all it needs and gets the result back in checkDone(). One job is held at a time,
 * and lastCheck_ carries the known numbers and news from one check to the next.
 */
#include "update/update_check_scheduler.h"

#include "core/i18n/lang_texts.h"
#include "update/check_state.h"
#include "update/update_check_job.h"

namespace update {

namespace {

// Cuts everything up to code 32 at both ends, control characters as well as spaces; a value made
// only of these becomes empty.
QString trimmedSetting(const QString& value) {
    qsizetype begin = 0;
    qsizetype end = value.size();
    while (begin < end && value[begin].unicode() <= u' ')
        ++begin;
    while (end > begin && value[end - 1].unicode() <= u' ')
        --end;
    return value.mid(begin, end - begin);
}

} // namespace

UpdateCheckScheduler::UpdateCheckScheduler(UpdateCheckSetup setup, QObject* parent)
    : QObject(parent) {
    setSetup(std::move(setup));
}

UpdateCheckScheduler::~UpdateCheckScheduler() {
    // Set first, so that checkDone() opens no dialog for a scheduler that is going away.
    destroying_ = true;
    stop();
    writeCheckPeriod(setup_.RegPath, checkPeriod_);
}

void UpdateCheckScheduler::setSetup(UpdateCheckSetup setup) {
    for (QString* value : {&setup.ProgramName, &setup.ProgramID, &setup.VersionPath,
                           &setup.WhatsNewPath, &setup.ReasonsPath, &setup.SitePath,
                           &setup.DownloadPath, &setup.RegPath, &setup.UserHash})
        *value = trimmedSetting(*value);
    // An interval below 1 keeps the one already in force.
    if (setup.CheckInterval < 1)
        setup.CheckInterval = setup_.CheckInterval;
    if (!setup.Now)
        setup.Now = &systemNow;
    // Compared before the move below replaces the old language.
    const bool languageChanged = setup.Language != setup_.Language;
    setup_ = std::move(setup);
    checkPeriod_ = setup_.CheckPeriod;
    // The news object exists only after a first result; from then on a new setup has to be passed
    // on to it.
    if (news_) {
        news_->setKey(setup_.RegPath);
        if (languageChanged) {
            news_->ChangeLanguage(setup_.Language);
            NotifyNews();
        }
    }
}

void UpdateCheckScheduler::start() {
    writeProgramRecord(setup_.ProgramName, setup_.CurrentVersion, setup_.CurrentInternalVersion);
    if (setup_.Active)
        startCheck(setup_.CheckInterval, false);
}

// Can be reached from a handler of the job's own signal, for example through CheckNow(), so the
// job must not be deleted on the spot.
void UpdateCheckScheduler::stop() {
    if (!job_)
        return;
    // The stopped job's end is none of the next check's business.
    disconnect(job_, nullptr, this, nullptr);
    job_->requestInterruption();
    // It may still be handing its outcome over.
    job_->deleteLater();
    job_ = nullptr;
    lastCheck_.State = TUpdateState::usCancelled;
}

// Forced and without delay: the server is asked even when the stored date says no check is due.
void UpdateCheckScheduler::CheckNow() {
    startCheck(0, true);
}

// A period outside the list changes nothing. A running job keeps the period it was given.
void UpdateCheckScheduler::setCheckPeriod(int days) {
    if (!checkPeriodList_.hasDaysCount(days))
        return;
    checkPeriod_ = days;
    writeCheckPeriod(setup_.RegPath, checkPeriod_);
}

void UpdateCheckScheduler::setLanguage(const QString& language) {
    if (language == setup_.Language)
        return;
    setup_.Language = language;
    if (news_) {
        news_->ChangeLanguage(language);
        NotifyNews();
    }
}

void UpdateCheckScheduler::startCheck(int delaySeconds, bool forced) {
    // The stopped job may have stored an answer; the new one starts from the stored state.
    stop();
    loadCheckState();
    lastCheck_.State = TUpdateState::usChecking;

    UpdateCheckParams params;
    params.VersionPath = setup_.VersionPath;
    params.WhatsNewPath = setup_.WhatsNewPath;
    params.ReasonsPath = setup_.ReasonsPath;
    params.RegPath = setup_.RegPath;
    params.UserHash = setup_.UserHash;
    params.ProgramID = setup_.ProgramID;
    params.CurrentVersion = setup_.CurrentVersion;
    params.CurrentBuild = setup_.CurrentBuild;
    params.CurrentInternalVersion = setup_.CurrentInternalVersion;
    params.CheckPeriod = checkPeriod_;
    // Copied after loadCheckState(), so the job begins with the stored numbers; the news come from
    // the last check in memory.
    params.Known = lastCheck_;
    params.Http = setup_.Http;
    params.Strings = languageStrings_;
    params.DelaySeconds = delaySeconds;
    params.Forced = forced;
    params.Now = setup_.Now;

    job_ = new UpdateCheckJob(std::move(params), this);
    connect(job_, &UpdateCheckJob::succeeded, this, &UpdateCheckScheduler::checkDone);
    connect(job_, &UpdateCheckJob::failed, this, &UpdateCheckScheduler::checkDone);
    // A job stopped from outside hands nothing back: the check counts as cancelled.
    connect(job_, &UpdateCheckJob::finished, this, [this, job = job_] {
        if (job->isInterruptionRequested())
            lastCheck_.State = TUpdateState::usCancelled;
    });
    job_->start();
}

// A value absent from the store leaves the one in memory unchanged.
void UpdateCheckScheduler::loadCheckState() {
    const StoredCheckState stored = readCheckState(setup_.RegPath);
    UpdateCheckResults& last = lastCheck_;
    last.DateNextCheck = stored.DateNextCheck.value_or(last.DateNextCheck);
    checkPeriod_ = stored.CheckPeriod.value_or(checkPeriod_);
    last.DateCheck = stored.DateCheck.value_or(last.DateCheck);
    last.LatestCheckVersion = stored.LatestCheckVersion.value_or(last.LatestCheckVersion);
    last.LatestInternalVersion = stored.LatestInternalVersion.value_or(last.LatestInternalVersion);
    last.LatestCriticalVersion = stored.LatestCriticalVersion.value_or(last.LatestCriticalVersion);
}

void UpdateCheckScheduler::ShowCheckDialog() {
    if (setup_.DialogHost)
        setup_.DialogHost->showFor(*this);
}

void UpdateCheckScheduler::checkDone(const UpdateCheckResults& results) {
    lastCheck_ = results;
    // The handlers may change the last check (a new one starts), so it is read afresh each time.
    const UpdateCheckResults& last = lastCheck_;
    try {
        // An error text can come with a success too, when only storing failed, so the signals
        // below are not ruled out by it.
        if (!last.ErrorText.isEmpty())
            Q_EMIT OnError(last.ErrorText);
        if (last.State == TUpdateState::usOptionalUpdate ||
            last.State == TUpdateState::usOldVersion)
            Q_EMIT OnNewVersionExist();
        if (last.ServerContacted)
            Q_EMIT OnCheckFinished();
        if (!news_) {
            news_ = std::make_unique<TProgramMessages>(this, setup_.RegPath, setup_.Language);
            // Reads setup_ at each call, so a clock given by a later setSetup() takes effect here
            // too.
            news_->setClock([this] { return setup_.Now(); });
        }
        news_->LoadNews(last.NewsXml);
        NotifyNews();
        Q_EMIT newsDocumentReceived(last.NewsXml);
        const bool dialogShowing = setup_.DialogHost && setup_.DialogHost->isShowing();
        // The dialog opens by itself only for usOldVersion in a check that was due. A check forced
        // ahead of its date shows it again only if it is already open.
        if (((last.State == TUpdateState::usOldVersion && last.WasDue) || dialogShowing) &&
            !destroying_)
            ShowCheckDialog();
    } catch (...) {
        // A handler failed; the check has still ended.
    }
}

// SaveAll() comes last, after the handlers of both signals have had the messages.
void UpdateCheckScheduler::NotifyNews() {
    Q_EMIT OnReceiveProgramNews(news_.get());
    if (!news_)
        return;
    Q_EMIT OnUpdateProgramNewsInterface(news_.get());
    news_->SaveAll();
}

// A running job has its own copy of the strings, so its error texts stay in the earlier language.
void UpdateCheckScheduler::applyTexts(const std::function<QString(int key)>& text) {
    languageStrings_.applyTexts(text);
    checkPeriodList_.applyTexts(text);
}

void UpdateCheckScheduler::applyLanguage() {
    applyTexts([](int key) { return i18n::text(key); });
}

} // namespace update
