#pragma once

// The update check's scheduler: the installed program's identity and the addresses of the maker's
// web resources, the schedule of the version check, the running check job, and the last known
// answer kept in the settings. It lives on one thread with a running event loop (the GUI thread in
// the program); its events are raised there.

#include "core/update/check_data.h"
#include "core/update/check_periods.h"
#include "core/update/day_number.h"
#include "core/update/http_fetcher.h"
#include "core/update/language_strings.h"
#include "core/update/news_model.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace update {

class UpdateCheckJob;
class UpdateCheckScheduler;

// The check dialog, which lives with the widgets; the component only knows how to show it.
class CheckDialogHost {
public:
    virtual ~CheckDialogHost() = default;
    virtual bool isShowing() const = 0;
    // Refreshes the dialog when it shows, else binds it to the component and shows it; then
    // brings it to the front.
    virtual void showFor(UpdateCheckScheduler& component) = 0;
};

class UpdateCheckScheduler : public QObject, public TProgramNewsOwner {
    Q_OBJECT
public:
    static constexpr int Version = 4;

    explicit UpdateCheckScheduler(QObject* parent = nullptr);
    // Stops the check job, waits for it and stores the check period.
    ~UpdateCheckScheduler() override;

    // --- Published properties ---
    HttpSettings& wwwUpdateVersion() { return http_; }
    void setWwwUpdateVersion(const HttpSettings& settings) { http_ = settings; }
    bool Active() const { return active_; }
    void setActive(bool active);
    int CheckInterval() const { return checkInterval_; }
    void setCheckInterval(int seconds);
    int CheckPeriod() const { return checkPeriod_; }
    void setCheckPeriod(int days);
    QString VersionPath() const { return versionPath_; }
    void setVersionPath(const QString& value) { versionPath_ = trimmedSetting(value); }
    QString WhatsNewPath() const { return whatsNewPath_; }
    void setWhatsNewPath(const QString& value) { whatsNewPath_ = trimmedSetting(value); }
    QString ReasonsPath() const { return reasonsPath_; }
    void setReasonsPath(const QString& value) { reasonsPath_ = trimmedSetting(value); }
    QString SitePath() const { return sitePath_; }
    void setSitePath(const QString& value) { sitePath_ = trimmedSetting(value); }
    QString DownloadPath() const { return downloadPath_; }
    void setDownloadPath(const QString& value) { downloadPath_ = trimmedSetting(value); }
    QString RegPath() const { return regPath_; }
    void setRegPath(const QString& value);
    QString UserHash() const { return userHash_; }
    void setUserHash(const QString& value) { userHash_ = trimmedSetting(value); }
    QString ProgramID() const { return programId_; }
    void setProgramID(const QString& value) { programId_ = trimmedSetting(value); }
    QString ProgramName() const { return programName_; }
    void setProgramName(const QString& value) { programName_ = trimmedSetting(value); }
    QString CurrentVersion() const { return currentVersion_; }
    void setCurrentVersion(const QString& value) { currentVersion_ = value; }
    QString CurrentBuild() const { return currentBuild_; }
    void setCurrentBuild(const QString& value) { currentBuild_ = value; }
    int CurrentInternalVersion() const override { return currentInternalVersion_; }
    void setCurrentInternalVersion(int value) { currentInternalVersion_ = value; }
    int ComponentVersion() const override { return componentVersion_; }
    void setComponentVersion(int value) { componentVersion_ = value; }
    QString Language() const { return language_; }
    void setLanguage(const QString& language);
    TLanguageStrings& LanguageStrings() { return languageStrings_; }
    const TLanguageStrings& LanguageStrings() const { return languageStrings_; }
    TCheckPeriodShow& CheckPeriodList() { return checkPeriodList_; }
    const TCheckPeriodShow& CheckPeriodList() const { return checkPeriodList_; }
    void setCheckPeriodList(const TCheckPeriodShow& periods) { checkPeriodList_ = periods; }

    // --- The last check (owner thread only) ---
    // What the last check handed back, over what the settings held when it started; State is
    // usChecking while a check runs and usCancelled when it was stopped.
    const UpdateCheckResults& lastCheck() const { return lastCheck_; }
    // The last check job; kept after it has ended until the next check starts.
    UpdateCheckJob* job() const { return job_.get(); }
    // The program news; none until the first check has ended.
    TProgramMessages* News() const { return news_.get(); }

    // --- Operations ---
    // Sets the host form's stored values (Active, intervals, periods) the way loading a form
    // does: no check starts and any period is taken.
    void loadStoredProperties(const std::function<void(UpdateCheckScheduler&)>& setters);
    // The host's creation: runs ownerCreate (the host's start-up code, which sets the identity,
    // the addresses, RegPath, UserHash and CheckInterval), records the program in the shared
    // namespace and starts the scheduled check.
    void OwnerCreateHook(const std::function<void()>& ownerCreate);
    void CheckOnSchedule();
    void CheckNow();
    void StartCheck(int delaySeconds, bool forced);
    void LoadCheckState();
    void ShowCheckDialog();
    void SaveCheckPeriod();
    void WriteProgramRecord();
    // Tells the host the news changed (rebuilt, then restyled) and stores them.
    void NotifyNews();

    // Takes the texts and the period captions from a text table by key; applyLanguage takes
    // them from the program's table.
    void applyTexts(const std::function<QString(int key)>& text);
    void applyLanguage();

    void setDialogHost(CheckDialogHost* host) { dialogHost_ = host; }
    // The present moment; tests set a clock of their own. Called on the check's thread too.
    void setClock(Clock clock) { clock_ = std::move(clock); }
    const Clock& clock() const { return clock_; }
    bool isDestroying() const { return destroying_; }

Q_SIGNALS:
    void OnError(const QString& error);
    void OnNewVersionExist();
    void OnCheckFinished();
    // A check has ended (not stopped): the news list is rebuilt from this document, or from the
    // stored news when it is empty.
    void newsDocumentReceived(const QByteArray& newsXml);
    // The news list was rebuilt: menu entries are made again from it.
    void OnReceiveProgramNews(update::TProgramMessages* news);
    // Marks changed: the menu is restyled.
    void OnUpdateProgramNewsInterface(update::TProgramMessages* news);
    // Around the loading of one news item's page.
    void OnStartLoadSingleProgramNewsHTML(int itemId);
    void OnFinishLoadSingleProgramNewsHTML(int itemId);

private:
    static QString trimmedSetting(const QString& value);
    void stopJob();
    // The job's outcome: kept as the last check, then the events.
    void CheckDone(const UpdateCheckResults& results);

    HttpSettings http_;
    bool active_ = false;
    int checkInterval_ = 0;
    int checkPeriod_ = 0;
    QString versionPath_, whatsNewPath_, reasonsPath_, sitePath_, downloadPath_, regPath_;
    QString userHash_, programId_, programName_, currentVersion_, currentBuild_, language_;
    int currentInternalVersion_ = 0;
    int componentVersion_ = 1;
    TLanguageStrings languageStrings_;
    TCheckPeriodShow checkPeriodList_ = TCheckPeriodShow::standardPeriods();
    UpdateCheckResults lastCheck_;
    std::unique_ptr<UpdateCheckJob> job_;
    std::unique_ptr<TProgramMessages> news_;
    CheckDialogHost* dialogHost_ = nullptr;
    Clock clock_ = &systemNow;
    bool loading_ = false;
    bool inOwnerCreateHook_ = false;
    bool destroying_ = false;
};

} // namespace update
