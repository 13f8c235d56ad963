#pragma once

// What the writers see of a run in the window: the window's stop flag and file index, the
// progress display's position and stop poll, and the event loop kept turning.

#include "conversion/run_context.h"

#include <QStringList>

class GuiRunContext : public RunContext {
public:
    GuiRunContext(bool& idle, const qint32& fileIndex) : idle_(idle), fileIndex_(fileIndex) {}

    bool idle() const override { return idle_; }
    void setIdle() override { idle_ = true; }
    int fileIndex() const override { return fileIndex_; }
    int checkStopRequest() override;
    void setPosition(std::uint64_t position) override;
    void processEvents() override;
    void reportError(const QString& message) override;
    void reportWarning(const QString& message) override;

    // The reasons of the failures reported so far, oldest first.
    const QStringList& errors() const { return errors_; }
    // What was converted but not as it stood (damaged audio replaced by silence), oldest first.
    const QStringList& warnings() const { return warnings_; }

private:
    bool& idle_;
    const qint32& fileIndex_;
    QStringList errors_;
    QStringList warnings_;
};
