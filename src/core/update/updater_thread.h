#pragma once

// One version check on a thread of its own. The object lives on the GUI thread: it is created
// there, its delay timer ticks there, and the check's two copies (settings in, results out) and
// the component's CheckDone run there while the thread waits. Checks of the whole process take
// turns through one lock.

#include "update/check_data.h"
#include "update/curl_fetcher.h"
#include "update/language_strings.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class QTimer;

namespace update {

class TUpdateVersion;

class TUpdaterThread : public QObject {
    Q_OBJECT
public:
    static constexpr int kDelayTickMs = 200;
    static constexpr int kStopPollMs = 500;
    static constexpr int kLockPollMs = 20;

    TUpdaterThread(TUpdateVersion* component, int delaySeconds, bool forced);
    // Asks the thread to stop and waits for it.
    ~TUpdaterThread() override;

    void Start();
    // Asks the check to stop; a running request is ended too. Any thread.
    void Terminate();
    // GUI thread: returns when the thread has ended, running its GUI-thread steps meanwhile.
    void WaitFor();
    bool Finished() const;
    bool Terminated() const { return terminated_; }

    int DelaySeconds() const { return delaySeconds_; }
    bool Forced() const { return forced_; }
    // Whether a scheduled check would have been due; valid once the thread has ended.
    bool WasDue() const { return wasDue_; }
    const CheckResults& Results() const { return results_; }

    QTimer* DelayTimer = nullptr;
    std::atomic<int> DelayRemainingMs{0};

private Q_SLOTS:
    void runGuiThreadSteps();

private:
    void threadMain();
    void Execute();
    void runCheck();
    void CopySettingsIn();
    void CopyResultsOut();
    bool IsCheckDue() const;
    bool WaitDelay();
    QByteArray HttpGetText(const QString& address);
    void ResolveState();
    void SaveCheckResult();
    // Runs a step on the GUI thread and returns when it is done.
    void synchronize(const std::function<void()>& step);

    TUpdateVersion* component_;
    const int delaySeconds_;
    const bool forced_;
    CheckInputs inputs_;
    CheckResults results_;
    TLanguageStrings strings_;
    CurlFetcher http_;
    bool wasDue_ = false;

    std::thread thread_;
    std::atomic<bool> terminated_{false};
    std::mutex stopMutex_;
    std::condition_variable stopSignal_;
    bool ended_ = false; // guarded by the GUI-thread call queue's lock
};

} // namespace update
