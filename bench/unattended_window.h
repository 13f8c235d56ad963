#pragma once

// The main window's services for a bench that runs it with nobody at the screen: a message is
// printed (but the missing sound device's, which an offscreen run always meets), every dialog
// is answered with OK at once, and no address is opened.

#include "gui/app/main_window.h"

#include <QDialog>
#include <QString>
#include <QUrl>

#include <cstdio>

inline TfmServices unattendedServices() {
    TfmServices services = TfmServices::standard();
    services.message = [](QMessageBox::Icon, const QString&, const QString& text) {
        if (text != QLatin1String("Error initializing audio!"))
            std::fprintf(stderr, "message: %s\n", qPrintable(text));
    };
    services.execDialog = [](QDialog&) { return int(QDialog::Accepted); };
    services.openUrl = [](const QUrl&) {};
    return services;
}
