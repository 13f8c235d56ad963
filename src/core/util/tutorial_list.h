#pragma once

// The tutorial list: pairs of a title line and an address line, shown one at a time as a link
// in the main window.

#include <QList>
#include <QString>

class QRandomGenerator;

struct TTutorial {
    QString Title;
    QString URL;
};

inline constexpr int kMaxTutorials = 200;

// "articles.txt" in `programFolder`, or the German or Russian list for those languages when
// it exists there.
QString TutorialFilePath(const QString& programFolder, const QString& language);

// Reads the list's text two lines at a time; a pair with an empty line is skipped, and only the
// first kMaxTutorials pairs are kept.
QList<TTutorial> ParseTutorialList(const QString& text);

// The list of a file; empty when the file is missing or unreadable.
QList<TTutorial> ReadTutorialList(const QString& path);

// A random entry of the list (uniform); the list must not be empty.
const TTutorial& PickTutorial(const QList<TTutorial>& list, QRandomGenerator& random);

// The address shown first after start: the list's older referrer tag replaced by the current one.
QString FirstTutorialURL(const QString& url);
