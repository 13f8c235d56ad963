#pragma once

// Sets an environment variable for the life of a test and restores the old value afterwards.

#include <QByteArray>

#include <cstdlib>
#include <string>

namespace testsupport {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), hadValue_(std::getenv(name) != nullptr),
          oldValue_(hadValue_ ? std::getenv(name) : "") {
        setenv(name, value.constData(), 1);
    }
    ~ScopedEnv() {
        if (hadValue_)
            setenv(name_.c_str(), oldValue_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    bool hadValue_;
    std::string oldValue_;
};

} // namespace testsupport
