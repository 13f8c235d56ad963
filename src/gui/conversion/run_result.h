#pragma once

// What a conversion run tells at its end, and the one thing it asks of whoever shows it (the
// finish dialog): the run never reaches into a window's controls.

#include <QList>
#include <QString>
#include <QStringList>

struct RunResult {
    // A file of the run that failed (a reason) or was converted with warnings.
    struct Detail {
        QString fileName;
        QString reason;
        QStringList warnings;
    };

    QString folder;   // where the outputs went; empty: beside their inputs
    int failures = 0; // files that could not be converted
    int skipped = 0;  // files left alone because their outputs exist
    int stopped = 0;  // files the user's Stop ended before their end
    // Those that failed or were converted with warnings, in list order.
    QList<Detail> details;
};

class RunResultView {
public:
    // Takes in the result of the run that has just ended; when `show`, shows it modally and
    // returns once the user has answered.
    virtual void showRunResult(const RunResult& result, bool show) = 0;

protected:
    ~RunResultView() = default;
};
