#include "conversion/finish_dialog.h"

#include "i18n/lang_texts.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QUrl>

namespace {

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, QRect place) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setAccessibleName(QString(text).remove(u'&'));
    button->setGeometry(place);
    // The dialog has no default button: Enter does not pick one for the user.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

} // namespace

TfmResult::TfmResult(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fmResult"));
    setWindowTitle(QStringLiteral("Result"));
    setFixedSize(385, 217);
    setModal(true);

    gbResult = new QGroupBox(QStringLiteral("Result"), this);
    gbResult->setObjectName(QStringLiteral("gbResult"));
    gbResult->setGeometry(8, 8, 369, 129);

    Image1 = new QLabel(gbResult);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(8, 16, 32, 32);
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    Image1->setAccessibleName(QStringLiteral("Information"));

    labCaption = new QLabel(QStringLiteral("Caption"), gbResult);
    labCaption->setObjectName(QStringLiteral("labCaption"));
    labCaption->move(48, 24);

    labMessage = new QLabel(QStringLiteral("Message"), gbResult);
    labMessage->setObjectName(QStringLiteral("labMessage"));
    labMessage->move(8, 56);
    labMessage->setWordWrap(true);
    labMessage->setTextFormat(Qt::PlainText);
    labMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);

    cbShowMessage = new QCheckBox(QStringLiteral("Show this message next time"), this);
    cbShowMessage->setObjectName(QStringLiteral("cbShowMessage"));
    cbShowMessage->setGeometry(8, 144, 369, 17);

    btnOpenFolder =
        makeButton(this, "btnOpenFolder", QStringLiteral("Open Folder"), QRect(8, 184, 125, 25));
    btnOK = makeButton(this, "btnOK", QStringLiteral("&OK"), QRect(155, 184, 75, 25));
    btnOpenFile =
        makeButton(this, "btnOpenFile", QStringLiteral("Open File"), QRect(248, 184, 125, 25));
    connect(btnOK, &QPushButton::clicked, this, &TfmResult::btnOKClick);
    connect(btnOpenFolder, &QPushButton::clicked, this, &TfmResult::btnOpenFolderClick);
    connect(btnOpenFile, &QPushButton::clicked, this, &QDialog::reject);

    if (!i18n::langTexts().isEmpty())
        applyLanguage();
}

void TfmResult::applyLanguage() {
    setWindowTitle(i18n::text(136));
    gbResult->setTitle(i18n::text(136));
    cbShowMessage->setText(i18n::text(137));
    cbShowMessage->setToolTip(i18n::text(137));
    cbShowMessage->setAccessibleName(i18n::text(137));
    btnOpenFolder->setText(i18n::text(134));
    btnOpenFolder->setToolTip(i18n::text(135));
    btnOpenFolder->setAccessibleName(QString(i18n::text(134)).remove(u'&'));
}

void TfmResult::btnOKClick() {
    if (onShowMessageConfirmed)
        onShowMessageConfirmed(cbShowMessage->isChecked());
    accept();
}

void TfmResult::btnOpenFolderClick() {
    const QString folder = folderToOpen ? folderToOpen() : QString();
    if (openUrl && !folder.isEmpty())
        openUrl(QUrl::fromLocalFile(folder));
    reject();
}
