#pragma once

// The about box: the product, its version and build, the maker, how many files the program
// has converted so far, and a link to the product's web page.

#include <QDialog>
#include <QUrl>

#include <functional>

class LinkLabel;
class QLabel;
class QPushButton;
class QTextEdit;

class TfmAbout : public QDialog {
    Q_OBJECT
public:
    struct Services {
        std::function<qint32()> totalFiles;       // the converted-files counter, read on show
        std::function<void(const QUrl&)> openUrl; // hands a link to the desktop
    };

    // `serverUrl` is the maker's web server; `countryAbbrev` goes into the product link.
    TfmAbout(const QString& serverUrl, const QString& countryAbbrev, Services services,
             QWidget* parent = nullptr);

    // Sets the counter label from the text table and the current count.
    void applyLanguage();

    QTextEdit* Titler = nullptr;
    QLabel* labTotalFiles = nullptr;
    LinkLabel* InternetLink = nullptr;
    QPushButton* OKButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    Services services_;
};
