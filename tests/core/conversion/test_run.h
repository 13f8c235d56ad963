#pragma once

// A run context for the writer tests: records what the writer reports and stops when told.

#include "conversion/run_context.h"

#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class TestRun : public RunContext {
public:
    // checkStopRequest answers 2 on its n-th call (counting from 1); 0 never.
    int stopAtCheck = 0;
    // The run becomes idle (as the Convert command does) after the n-th block written; 0 never.
    int idleAtEvents = 0;
    int index = 0;
    // Runs after every block written, as a window's handlers could.
    std::function<void()> onEvents;

    int checks = 0;
    int events = 0;
    bool stopped = false;
    std::vector<std::uint64_t> positions;
    QStringList errors;

    bool idle() const override { return stopped; }
    void setIdle() override { stopped = true; }
    int fileIndex() const override { return index; }
    int checkStopRequest() override { return ++checks == stopAtCheck ? 2 : 0; }
    void setPosition(std::uint64_t position) override { positions.push_back(position); }
    void blockWritten() override {
        if (++events == idleAtEvents)
            stopped = true;
        if (onEvents)
            onEvents();
    }
    void reportError(const QString& message) override { errors << message; }
};
