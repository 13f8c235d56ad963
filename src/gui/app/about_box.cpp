/*
 * Builds a fixed-size modal dialog from a read-only text block, a counter label, a link and an OK
 * button. The constructor creates and sizes everything once; only the counter changes later,
 * through applyLanguage, which runs at the end of construction and again on each show. The dialog
 * reaches the rest of the program through the two callbacks in services_, and either may be empty.
 */
#include "gui/app/about_box.h"

#include "core/i18n/lang_texts.h"
#include "core/i18n/text_keys.h"
#include "core/util/version.h"
#include "gui/widgets/link_label.h"

#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

using i18n::TextKey;

namespace {

const QString kBuildText = QStringLiteral("Build 64 from 8/29/12");

} // namespace

TfmAbout::TfmAbout(const QString& serverUrl, const QString& countryAbbrev, Services services,
                   QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      services_(std::move(services)) {
    setObjectName(QStringLiteral("fmAbout"));
    setWindowTitle(QStringLiteral("About"));
    setModal(true);

    Titler = new QTextEdit(this);
    Titler->setObjectName(QStringLiteral("Titler"));
    Titler->setReadOnly(true);
    Titler->setFocusPolicy(Qt::NoFocus);
    Titler->setAcceptRichText(false);
    Titler->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Titler->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without wrapping each entry stays on one line, which the height computed below relies on.
    Titler->setLineWrapMode(QTextEdit::NoWrap);
    Titler->clear();
    const QStringList lines = {
        QStringLiteral("%1 %2").arg(QStringLiteral("Quenby"), version::kProgramVersion), kBuildText,
        QStringLiteral("Copyright \u00A9 Velmora Software"), serverUrl};
    Titler->setPlainText(lines.join(u'\n'));
    // Alignment belongs to a paragraph, and setPlainText() has made one block per line, so each
    // block is centred in turn. This has to follow setPlainText(), which replaces the blocks.
    for (QTextBlock block = Titler->document()->begin(); block.isValid(); block = block.next()) {
        QTextCursor cursor(block);
        QTextBlockFormat format = cursor.blockFormat();
        format.setAlignment(Qt::AlignHCenter);
        cursor.setBlockFormat(format);
    }
    Titler->setAccessibleName(QStringLiteral("About Quenby"));
    // Room for the four lines and no more.
    const QFontMetrics metrics(Titler->font());
    int widest = 0;
    for (const QString& line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // Frame and document margin count on both sides: a frame of 1 and a margin of 4 give 2 * (1 +
    // 4) = 10.
    const int margins = 2 * (Titler->frameWidth() + int(Titler->document()->documentMargin()));
    // The width is the widest line plus four average characters of slack, but at least 40
    // characters. With an average of 7, a widest line of 200 and margins of 10, 238 is below 280,
    // so 280 is used. The scroll bars are off, so text beyond this size could not be reached.
    Titler->setFixedSize(std::max(widest + margins + metrics.averageCharWidth() * 4,
                                  metrics.averageCharWidth() * 40),
                         metrics.lineSpacing() * int(lines.size()) + margins + 2);

    labTotalFiles = new QLabel(this);
    labTotalFiles->setObjectName(QStringLiteral("labTotalFiles"));
    // Keeps a translated text from being read as markup.
    labTotalFiles->setTextFormat(Qt::PlainText);
    labTotalFiles->setAlignment(Qt::AlignHCenter);

    InternetLink = new LinkLabel(this);
    InternetLink->setObjectName(QStringLiteral("InternetLink"));
    InternetLink->setLinkText(QStringLiteral("Quenby Web-site"));
    InternetLink->setToolTip(QStringLiteral("Visit our site"));
    // The three values go in with one arg() call, so a percent sign followed by a digit inside a
    // value is not taken for a placeholder.
    InternetLink->setUrl(
        QUrl(serverUrl +
             QStringLiteral("/cgi-bin/visits?prog=%1&version=%2&lang=%3")
                 .arg(QStringLiteral("quenby_app_help"), version::kProgramVersion, countryAbbrev)));
    connect(InternetLink, &LinkLabel::clicked, this, [this](const QUrl& url) {
        // Calling an empty std::function throws, so without the callback a click does nothing.
        if (services_.openUrl)
            services_.openUrl(url);
    });

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Titler, 0, Qt::AlignHCenter);
    layout->addSpacing(4);
    layout->addWidget(labTotalFiles, 0, Qt::AlignHCenter);
    layout->addWidget(InternetLink, 0, Qt::AlignHCenter);
    layout->addSpacing(8);
    layout->addWidget(OKButton, 0, Qt::AlignHCenter);
    // The dialog follows the layout's size hint, so it adapts when a translation or a larger count
    // widens the label, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Needs labTotalFiles, so it comes after the widgets are made.
    applyLanguage();
}

void TfmAbout::applyLanguage() {
    // Without a counter callback the label shows 0.
    const qint32 total = services_.totalFiles ? services_.totalFiles() : 0;
    labTotalFiles->setText(i18n::text(TextKey::FilesConverted) + u' ' + QString::number(total));
    labTotalFiles->setAccessibleName(labTotalFiles->text());
}

void TfmAbout::showEvent(QShowEvent* event) {
    // The count may have grown since the dialog was built or last shown, so it is read again
    // before the dialog appears.
    applyLanguage();
    QDialog::showEvent(event);
    OKButton->setFocus();
}
