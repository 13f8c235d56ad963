#pragma once

// The progress window on screen, found the way a user and a screen reader find it: the one
// visible top-level window of its class. A run owns its progress window; nothing else hands it
// out.

#include "gui/progress/progress_form.h"

#include <QApplication>
#include <QList>
#include <QWidget>

// The progress windows showing now.
inline QList<TfmProgressForm*> shownProgressWindows() {
    QList<TfmProgressForm*> shown;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* form = qobject_cast<TfmProgressForm*>(widget);
        if (form && form->isVisible())
            shown << form;
    }
    return shown;
}

// The one progress window showing now, or none when no window or more than one shows.
inline TfmProgressForm* shownProgressWindow() {
    const QList<TfmProgressForm*> shown = shownProgressWindows();
    return shown.size() == 1 ? shown.first() : nullptr;
}

// Progress windows not yet deleted, shown or not.
inline int progressWindowsAlive() {
    int alive = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        alive += qobject_cast<TfmProgressForm*>(widget) ? 1 : 0;
    return alive;
}

// The run's progress window, for a test acting from inside a run, which shows exactly one.
inline TfmProgressForm& theProgressWindow() {
    TfmProgressForm* form = shownProgressWindow();
    if (!form)
        qFatal("%d progress windows are showing, not one", int(shownProgressWindows().size()));
    return *form;
}
