/*
 * Drives version checks on a worker thread and reports their outcome from the GUI thread.
 * StartCheck creates a TUpdaterThread, which copies the settings in, does the check, copies its
 * results into this object's fields and then calls CheckDone, each of these exchanges being a step
 * run on the GUI thread. CheckDone therefore reads State, ErrorText and NewsXml from the object
 * and takes just the due flag from the worker.
 */
#include "update/update_version.h"

#include "i18n/lang_texts.h"
#include "update/check_state.h"
#include "update/updater_thread.h"

namespace update {

namespace {

// Sets a flag for the length of a scope, also when an exception passes.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
};

} // namespace

TUpdateVersion::TUpdateVersion(QObject* parent) : QObject(parent) {}

TUpdateVersion::~TUpdateVersion() {
    // Set first because stopWorker can still run a waiting CheckDone in full, which must not open
    // a dialog now.
    destroying_ = true;
    stopWorker();
    SaveCheckPeriod();
}

QString TUpdateVersion::trimmedSetting(const QString& value) {
    qsizetype begin = 0;
    qsizetype end = value.size();
    while (begin < end && value[begin].unicode() <= u' ')
        ++begin;
    while (end > begin && value[end - 1].unicode() <= u' ')
        --end;
    return value.mid(begin, end - begin);
}

void TUpdateVersion::setActive(bool active) {
    if (active == active_)
        return;
    active_ = active;
    if (!inOwnerCreateHook_)
        CheckOnSchedule();
}

void TUpdateVersion::setCheckInterval(int seconds) {
    if (seconds > 0)
        checkInterval_ = seconds;
}

void TUpdateVersion::setCheckPeriod(int days) {
    // Loading takes any number of days, otherwise a period missing from the list is ignored. With
    // 7, the worker sets the next check to now + 7 after a check without error; with 0 it falls
    // back to now + 1.
    if (loading_ || checkPeriodList_.hasDaysCount(days))
        checkPeriod_ = days;
}

void TUpdateVersion::setRegPath(const QString& value) {
    regPath_ = trimmedSetting(value);
    if (news_)
        news_->setKey(regPath_);
}

void TUpdateVersion::setLanguage(const QString& language) {
    if (language == language_)
        return;
    language_ = language;
    if (news_) {
        news_->ChangeLanguage(language_);
        NotifyNews();
    }
}

void TUpdateVersion::loadStoredProperties(const std::function<void(TUpdateVersion&)>& setters) {
    FlagScope loading(loading_);
    setters(*this);
}

void TUpdateVersion::OwnerCreateHook(const std::function<void()>& ownerCreate) {
    FlagScope inHook(inOwnerCreateHook_);
    if (ownerCreate)
        ownerCreate();
    WriteProgramRecord();
    CheckOnSchedule();
}

void TUpdateVersion::CheckOnSchedule() {
    if (loading_ || !active_)
        return;
    // The interval is the worker's delay in seconds: 5 becomes 5000 ms, counted down by a timer
    // that needs the GUI event loop.
    StartCheck(checkInterval_, false);
}

void TUpdateVersion::CheckNow() {
    // Forced means the worker goes on even if no check is due and skips the delay.
    StartCheck(0, true);
}

void TUpdateVersion::StartCheck(int delaySeconds, bool forced) {
    LoadCheckState();
    stopWorker();
    // Set after stopWorker, during which the old worker may still write usCancelled here.
    State = TUpdateState::usChecking;
    worker_ = std::make_unique<TUpdaterThread>(this, delaySeconds, forced);
    worker_->Start();
}

// WaitFor runs the worker's queued steps on this thread while it waits; a bare join would hang, as
// the worker waits for those steps. The object's fields can thus change during this call.
void TUpdateVersion::stopWorker() {
    if (!worker_)
        return;
    worker_->Terminate();
    worker_->WaitFor();
    worker_.reset();
}

void TUpdateVersion::LoadCheckState() {
    const StoredCheckState stored = readCheckState(regPath_);
    // Falls back to the value in memory when none is stored. If the date is still 0, the worker
    // takes the check as due.
    DateNextCheck = stored.DateNextCheck.value_or(DateNextCheck);
    checkPeriod_ = stored.CheckPeriod.value_or(checkPeriod_);
    DateCheck = stored.DateCheck.value_or(DateCheck);
    LatestCheckVersion = stored.LatestCheckVersion.value_or(LatestCheckVersion);
    LatestInternalVersion = stored.LatestInternalVersion.value_or(LatestInternalVersion);
    LatestCriticalVersion = stored.LatestCriticalVersion.value_or(LatestCriticalVersion);
}

void TUpdateVersion::ShowCheckDialog() {
    if (dialogHost_)
        dialogHost_->showFor(*this);
}

void TUpdateVersion::SaveCheckPeriod() {
    writeCheckPeriod(regPath_, checkPeriod_);
}

void TUpdateVersion::WriteProgramRecord() {
    writeProgramRecord(programName_, currentVersion_, currentInternalVersion_);
}

void TUpdateVersion::CheckDone(const TUpdaterThread& worker) {
    if (State == TUpdateState::usCancelled)
        return;
    if (!ErrorText.isEmpty())
        Q_EMIT OnError(ErrorText);
    // Also reached when no check was due: the worker then compares the known numbers, so a current
    // 10 against a critical 12 gives usOldVersion without contacting the server, and
    // OnCheckFinished is not raised.
    if (State == TUpdateState::usOptionalUpdate || State == TUpdateState::usOldVersion)
        Q_EMIT OnNewVersionExist();
    if (ServerContacted)
        Q_EMIT OnCheckFinished();
    if (!news_) {
        news_ = std::make_unique<TProgramMessages>(this, regPath_, language_);
        news_->setClock([this] { return clock_(); });
    }
    news_->LoadNews(NewsXml);
    NotifyNews();
    Q_EMIT newsDocumentReceived(NewsXml);
    const bool dialogShowing = dialogHost_ && dialogHost_->isShowing();
    // A forced check that was not due leaves a closed dialog closed, even for usOldVersion.
    if (((State == TUpdateState::usOldVersion && worker.WasDue()) || dialogShowing) && !destroying_)
        ShowCheckDialog();
}

void TUpdateVersion::NotifyNews() {
    Q_EMIT OnRecieveProgramNews(news_.get());
    if (!news_)
        return;
    Q_EMIT OnUpdateProgramNewsInterface(news_.get());
    news_->SaveAll();
}

void TUpdateVersion::applyTexts(const std::function<QString(int key)>& text) {
    languageStrings_.applyTexts(text);
    checkPeriodList_.applyTexts(text);
}

void TUpdateVersion::applyLanguage() {
    applyTexts([](int key) { return i18n::text(key); });
}

} // namespace update
