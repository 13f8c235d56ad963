#pragma once

// A run context for the writer tests: records what the writer reports and stops when told.

#include "core/conversion/run_context.h"

#include <QStringList>

#include <functional>
#include <vector>

class TestRun : public RunContext {
public:
    // stopRequested answers true from its n-th call on (counting from 1); 0 never.
    int stopAtCheck = 0;
    // The run is stopped (as the Convert command does) after the n-th block written; 0 never.
    int idleAtEvents = 0;
    // Runs after every block written, as a window's handlers could.
    std::function<void()> onEvents;

    int checks = 0;
    int events = 0;
    bool stopped = false;
    std::vector<int> percents;
    QStringList errors;

    bool stopRequested() override {
        if (++checks == stopAtCheck)
            stopped = true;
        return stopped;
    }
    void waitWhilePaused() override {}
    void setProgress(int percent) override { percents.push_back(percent); }
    void blockWritten() override {
        if (++events == idleAtEvents)
            stopped = true;
        if (onEvents)
            onEvents();
    }
    void reportError(const QString& message) override { errors << message; }
};
