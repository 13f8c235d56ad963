/*
 * Moves the state of the update check between the settings store and plain structs. Reading gives
 * each value as an optional, so a missing one can be told from zero; writing stores dates as
 * 8-byte binaries and numbers as 32-bit values, then syncs.
 */
#include "update/check_state.h"

#include "core/platform/settings_store.h"
#include "update/day_number.h"

namespace update {

namespace {

// The store holds unsigned numbers; the cast undoes the one made when writing, so -1 is stored as
// 4294967295 and read back as -1.
std::optional<int> storedNumber(const platform::SettingsStore& store, const QString& name) {
    if (const auto value = store.dwordValue(name))
        return static_cast<int>(*value);
    return std::nullopt;
}

// Empty both when the value is absent and when its bytes do not pass as a day number.
std::optional<double> storedDate(const platform::SettingsStore& store, const QString& name) {
    if (const auto bytes = store.binaryValue(name))
        return dayNumberFromBytes(*bytes);
    return std::nullopt;
}

} // namespace

StoredCheckState readCheckState(const QString& regPath) {
    StoredCheckState state;
    if (regPath.isEmpty())
        return state;
    const platform::SettingsStore store(regPath);
    state.DateNextCheck = storedDate(store, QStringLiteral("DateNextCheck"));
    state.CheckPeriod = storedNumber(store, QStringLiteral("CheckPeriod"));
    state.DateCheck = storedDate(store, QStringLiteral("DateCheck"));
    state.LatestCheckVersion = store.stringValue(QStringLiteral("LatestCheckVersion"));
    state.LatestInternalVersion = storedNumber(store, QStringLiteral("LatestInternalVersion"));
    state.LatestCriticalVersion = storedNumber(store, QStringLiteral("LatestCriticalVersion"));
    return state;
}

// The single writes are not checked; the result comes from sync(). Without withNumbers the version
// text and numbers of an earlier check stay in the store while both dates move on.
bool writeCheckRecord(const QString& regPath, const CheckRecord& record) {
    platform::SettingsStore store(regPath);
    if (!store.isUsable())
        return false;
    store.writeBinary(QStringLiteral("DateCheck"), dayNumberToBytes(record.DateCheck));
    if (record.withNumbers) {
        store.writeString(QStringLiteral("LatestCheckVersion"), record.LatestCheckVersion);
        store.writeDWord(QStringLiteral("LatestInternalVersion"),
                         static_cast<std::uint32_t>(record.LatestInternalVersion));
        store.writeDWord(QStringLiteral("LatestCriticalVersion"),
                         static_cast<std::uint32_t>(record.LatestCriticalVersion));
    }
    store.writeBinary(QStringLiteral("DateNextCheck"), dayNumberToBytes(record.DateNextCheck));
    return store.sync();
}

void writeCheckPeriod(const QString& regPath, int days) {
    // A path of blanks counts as empty here, but any other path is used untrimmed.
    if (regPath.trimmed().isEmpty())
        return;
    platform::SettingsStore store(regPath);
    store.writeDWord(QStringLiteral("CheckPeriod"), static_cast<std::uint32_t>(days));
    store.sync();
}

// The build number is stored as decimal text, 412 as "412", unlike the 32-bit numbers of the check
// state. An empty name would put the values directly into the shared parent key.
void writeProgramRecord(const QString& programName, const QString& version, int internalBuild) {
    if (programName.isEmpty())
        return;
    platform::SettingsStore store(QStringLiteral("Software\\Kestrane\\") + programName);
    store.writeString(QStringLiteral("Version"), version);
    store.writeString(QStringLiteral("InternalBuild"), QString::number(internalBuild));
    store.sync();
}

} // namespace update
