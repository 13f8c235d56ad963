#pragma once

// One version check as a job: it takes everything it needs as one value and hands its outcome
// back as one value through succeeded() or failed(). Checks of the whole process take turns in
// one queue, so two never overlap; a scheduled check waits its delay on a timer during its turn.
//
// The job lives on a thread with a running event loop (the GUI thread in the program); its
// requests, its delay and its signals all run there, and nothing ever blocks.

#include "update/check_data.h"
#include "update/http_client.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

namespace update {

class UpdateCheckJob : public QObject {
    Q_OBJECT
public:
    explicit UpdateCheckJob(UpdateCheckParams params, QObject* parent = nullptr);
    // Stops the check, as requestInterruption() does.
    ~UpdateCheckJob() override;

    const UpdateCheckParams& params() const { return params_; }

    // Joins the queue; the check runs once the checks before it have ended.
    void start();
    // The check ends at once and no outcome is handed back, also when the check had already
    // ended and its outcome was still on its way. A running request is cancelled; the check
    // then stores its failure as any failed check does. finished() follows on the next turn of
    // the event loop.
    void requestInterruption();
    bool isInterruptionRequested() const { return interrupted_; }
    // The check has ended and finished() has been emitted, after the outcome if there was one.
    bool isFinished() const { return finished_; }

Q_SIGNALS:
    // The version is known: from the server, or from the stored numbers when the check was not
    // due. ErrorText may still say that the answer could not be stored.
    void succeeded(const update::UpdateCheckResults& results);
    // The check could not learn the version (State usError); ErrorText says why. The dates say
    // when it failed; the numbers are the known ones.
    void failed(const update::UpdateCheckResults& results);
    // The last signal of every started job, of an interrupted one too.
    void finished();

private:
    enum class Phase { NotStarted, Queued, Delayed, Asking, Ended };

    // The job is first in the queue.
    void takeTurn();
    void askServer();
    void versionArrived(const QByteArray& answer);
    void newsArrived();
    void textsArrived();
    void conclude();
    bool isCheckDue() const;
    void get(const QString& address, std::function<void(const HttpResult&)> next);
    // A text of the server; a failed request makes the check an error and gives no text (an
    // error page is never taken for the text).
    void getText(const QString& address, std::function<void(QByteArray)> next);
    void resolveState();
    void saveCheckResult();
    void deliver(std::optional<UpdateCheckResults> outcome);
    void leaveQueue();
    double now() const;

    const UpdateCheckParams params_;
    HttpClient* http_ = nullptr;
    QTimer delay_;
    QPointer<HttpFetch> running_;
    UpdateCheckResults r_;
    Phase phase_ = Phase::NotStarted;
    bool interrupted_ = false;
    bool finished_ = false;
};

} // namespace update
