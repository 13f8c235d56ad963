#pragma once

// The main window's output choices, below the input list: where converted files go (beside each
// input, or into a folder typed or browsed for) and the output format, with its Setup button and
// the link to more formats. The window opens the folder browser and the options for it.

#include "core/list/output_path.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

class LinkLabel;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

class OutputChoice : public QWidget {
    Q_OBJECT
public:
    explicit OutputChoice(QWidget* parent = nullptr);

    OutputFormat format() const;
    // The format box's entry as stored: 0 WAV, 1 MP3; anything else is not taken.
    int formatIndex() const;
    void setFormatIndex(int index);
    int formatCount() const;

    // "Place converted files to": 0 the input's folder, 1 the folder in the field. Anything
    // stored beyond them picks the nearer one.
    int folderIndex() const;
    void setFolderIndex(int index);
    // The field as typed.
    QString folderText() const;
    void setFolderText(const QString& folder);
    // The folder the outputs go to, ending in '/'; none: beside each input.
    std::optional<QString> folder() const;
    // False when the outputs go to a folder that cannot be entered (or none is typed).
    bool folderUsable() const;

    void setMoreFormatsUrl(const QUrl& url);
    QUrl moreFormatsUrl() const;
    void setSetupEnabled(bool enabled);

    // Sets every caption, hint and accessible name from the text table.
    void applyLanguage();

Q_SIGNALS:
    // The choice of folder or the field changed.
    void folderChanged();
    void browseClicked();
    void setupClicked();
    void linkClicked(const QUrl& url);

private:
    QGroupBox* gbOutputFolder = nullptr;
    QGroupBox* rgOutputFolder = nullptr;
    QRadioButton* rbInputFolder = nullptr;
    QRadioButton* rbSpecifyFolder = nullptr;
    QLineEdit* edOutputFolder = nullptr;
    QToolButton* btnBrowseFolder = nullptr;
    QGroupBox* gbOutputFormat = nullptr;
    QComboBox* cbOutputFormat = nullptr;
    QPushButton* btnSetup = nullptr;
    LinkLabel* LinkMoreFormats = nullptr;
    QToolButton* ImageConverter = nullptr;
    QButtonGroup* FFolderChoice = nullptr;
};
