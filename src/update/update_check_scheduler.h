#pragma once

// The update check's scheduler: the installed program's identity and the addresses of the maker's
// web resources (its parameters), the schedule of the version check, the running check job, and
// the last known answer kept in the settings. It lives on one thread with a running event loop
// (the GUI thread in the program); its signals are raised there.

#include "update/check_data.h"
#include "update/check_periods.h"
#include "update/day_number.h"
#include "update/http_client.h"
#include "update/language_strings.h"
#include "update/news_model.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace update {

class UpdateCheckJob;
class UpdateCheckScheduler;

// The check dialog, which lives with the widgets; the scheduler only knows how to show it.
class CheckDialogHost {
public:
    virtual ~CheckDialogHost() = default;
    virtual bool isShowing() const = 0;
    // Refreshes the dialog when it shows, else binds it to the scheduler and shows it; then
    // brings it to the front.
    virtual void showFor(UpdateCheckScheduler& scheduler) = 0;
};

// What the scheduler is told once, before start(). Addresses and identifiers lose the blanks and
// control characters around them; the version and build texts are taken as they are.
struct UpdateCheckSetup {
    QString ProgramName;
    QString ProgramID;
    QString CurrentVersion;
    QString CurrentBuild;
    int CurrentInternalVersion = 0;
    int ComponentVersion = 1;
    QString VersionPath;
    QString WhatsNewPath;
    QString ReasonsPath;
    QString SitePath;
    QString DownloadPath;
    QString RegPath; // settings key of the stored answer and the news; empty stores nothing
    QString UserHash;
    QString Language; // the news texts' language
    // Whether start() begins the scheduled check, and the seconds that check waits first (a
    // value below 1 keeps the one before).
    bool Active = true;
    int CheckInterval = 20;
    // Days from one check to the next, until the settings say otherwise; taken as it is.
    int CheckPeriod = 1;
    HttpSettings Http;
    CheckDialogHost* DialogHost = nullptr;
    // The present moment; tests set a clock of their own.
    Clock Now = &systemNow;
};

class UpdateCheckScheduler : public QObject, public TProgramNewsOwner {
    Q_OBJECT
public:
    static constexpr int Version = 4;

    explicit UpdateCheckScheduler(UpdateCheckSetup setup = {}, QObject* parent = nullptr);
    // Stops the check and stores the check period.
    ~UpdateCheckScheduler() override;

    const UpdateCheckSetup& setup() const { return setup_; }
    // Takes new parameters for the checks that follow; starts nothing.
    void setSetup(UpdateCheckSetup setup);

    // Records the program in the shared namespace and, when active, starts the scheduled check.
    void start();
    // Stops the running check; it hands nothing back.
    void stop();
    // A check at once, whether due or not, stopping the one that runs.
    void CheckNow();

    // What the last check handed back, over what the settings held when it started; State is
    // usChecking while a check runs and usCancelled when it was stopped.
    const UpdateCheckResults& lastCheck() const { return lastCheck_; }
    // The last check job; kept after it has ended until the next check starts.
    UpdateCheckJob* job() const { return job_; }
    // The program news; none until the first check has ended.
    TProgramMessages* News() const { return news_.get(); }

    // Days from one check to the next. Only a period of the list is taken; it is stored at once,
    // so a check started before the program ends reads it.
    int CheckPeriod() const { return checkPeriod_; }
    void setCheckPeriod(int days);
    const TCheckPeriodShow& CheckPeriodList() const { return checkPeriodList_; }
    const TLanguageStrings& LanguageStrings() const { return languageStrings_; }
    // The news texts follow the language's name.
    void setLanguage(const QString& language);
    // Takes the texts and the period captions from a text table by key; applyLanguage takes
    // them from the program's table.
    void applyTexts(const std::function<QString(int key)>& text);
    void applyLanguage();

    void ShowCheckDialog();
    // Tells the listeners the news changed (rebuilt, then restyled) and stores them.
    void NotifyNews();

    int CurrentInternalVersion() const override { return setup_.CurrentInternalVersion; }
    int ComponentVersion() const override { return setup_.ComponentVersion; }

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

private:
    void startCheck(int delaySeconds, bool forced);
    void loadCheckState();
    // The job's outcome: kept as the last check, then the signals.
    void checkDone(const UpdateCheckResults& results);

    UpdateCheckSetup setup_;
    int checkPeriod_ = 1;
    TLanguageStrings languageStrings_;
    TCheckPeriodShow checkPeriodList_ = TCheckPeriodShow::standardPeriods();
    UpdateCheckResults lastCheck_;
    UpdateCheckJob* job_ = nullptr;
    std::unique_ptr<TProgramMessages> news_;
    bool destroying_ = false;
};

} // namespace update
