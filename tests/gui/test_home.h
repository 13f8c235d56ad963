#pragma once

// A private home folder for one GUI test: HOME and XDG_CONFIG_HOME point into a temporary
// folder holding a "Music" folder, and come back when the object goes.

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

class TestHome {
public:
    TestHome() : oldHome_(qgetenv("HOME")), oldConfig_(qgetenv("XDG_CONFIG_HOME")) {
        qputenv("HOME", dir_.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", dir_.filePath(".config").toLocal8Bit());
        QDir().mkpath(dir_.filePath("Music"));
    }
    ~TestHome() {
        qputenv("HOME", oldHome_);
        if (oldConfig_.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldConfig_);
    }
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    bool isValid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    QByteArray oldHome_;
    QByteArray oldConfig_;
};
