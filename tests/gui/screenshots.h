#pragma once

// Pictures for the documentation, taken when scripts/screenshots.sh names a folder in
// QUENBY_SCREENSHOT_DIR: "NAME.png" at normal scale, "NAME-2x.png" at twice it.

#include <QDir>
#include <QString>
#include <QTest>
#include <QWidget>

namespace screenshots {

// The folder the pictures go to; empty when none are asked for.
inline QString folder() {
    return qEnvironmentVariable("QUENBY_SCREENSHOT_DIR");
}

// Gives the widget `settleMs` to paint, then saves it under the scale's name.
inline bool save(QWidget& widget, const QString& name, int settleMs = 200) {
    QTest::qWait(settleMs);
    const QString suffix = widget.devicePixelRatio() > 1.5 ? QStringLiteral("-2x") : QString();
    return widget.grab().save(QDir(folder()).filePath(name + suffix + QStringLiteral(".png")));
}

// A short, plain folder reads better in a picture than a scratch folder's name: an emptied
// "Music" folder holding an empty "Sample Album". Returns the album's path; empty on failure.
inline QString sampleAlbum() {
    QDir music(QDir::tempPath() + QStringLiteral("/quenby-screenshots/Music"));
    music.removeRecursively();
    const QString album = music.filePath(QStringLiteral("Sample Album"));
    return QDir().mkpath(album) ? album : QString();
}

} // namespace screenshots
