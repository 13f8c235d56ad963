#pragma once

// The check state kept under the program's settings key, and the program's record in the
// maker's shared namespace.

#include <QString>

#include <optional>

namespace update {

// What the settings hold of the last check. A value that is missing, of another kind or (for a
// date) not a sane 8-byte day number stays empty.
struct StoredCheckState {
    std::optional<double> DateNextCheck;
    std::optional<int> CheckPeriod;
    std::optional<double> DateCheck;
    std::optional<QString> LatestCheckVersion;
    std::optional<int> LatestInternalVersion;
    std::optional<int> LatestCriticalVersion;
};

StoredCheckState readCheckState(const QString& regPath);

// The values one attempted check writes. The numbers and the version text are written only
// when withNumbers is set (a check that did not fail). False when the settings could not be
// written.
struct CheckRecord {
    double DateCheck = 0;
    double DateNextCheck = 0;
    bool withNumbers = false;
    QString LatestCheckVersion;
    int LatestInternalVersion = 0;
    int LatestCriticalVersion = 0;
};
bool writeCheckRecord(const QString& regPath, const CheckRecord& record);

// "CheckPeriod" as a 32-bit number; failures are ignored.
void writeCheckPeriod(const QString& regPath, int days);

// Software\Kestrane\<program name>: "Version" and "InternalBuild" as strings.
void writeProgramRecord(const QString& programName, const QString& version, int internalBuild);

} // namespace update
