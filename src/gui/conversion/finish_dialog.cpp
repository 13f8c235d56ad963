/*
 * Shows the outcome of a conversion run in a modal dialog laid out at fixed pixel positions, with
 * a fold-out list of files below the buttons. showRunResult hands the result to setRunResult,
 * which writes the message, lets fitMessage stretch the box around it and passes the per-file
 * entries to setDetails. After construction the window height comes from setDetailsOpen, out of
 * two shared values: whether the details are open and how far the box has grown. What OK and Open
 * Folder lead to is left to callbacks that may stay unset.
 */
#include "gui/conversion/finish_dialog.h"

#include "core/i18n/lang_texts.h"
#include "core/i18n/text_keys.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTextEdit>
#include <QUrl>

#include <algorithm>
#include <utility>

using i18n::TextKey;

namespace {

// The 369 pixels of the group box and the details area, with 8 on either side.
constexpr int kWidth = 385;
// The width a run's message is wrapped at.
constexpr int kRunMessageWidth = 353;
// The buttons end at 184 + 25 = 209, and 8 pixels below them make 217, which is also where the
// details area starts.
constexpr int kClosedHeight = 217;
// The details area below the buttons: as wide as the group box above it.
constexpr QRect kDetailsPlace(8, 217, 369, 208);
// QRect::bottom() is top + height - 1, so the 1 is added back: 217 + 208 = 425, and 8 below it
// make 433.
constexpr int kOpenHeight = kDetailsPlace.bottom() + 1 + 8;
// The result's group box, and the message's margin below in it.
constexpr QRect kResultPlace(8, 8, 369, 129);
// The message starts at y 56 in a box 129 high, so with this margin it can be 65 pixels high
// before the box has to grow.
constexpr int kMessageMargin = 8;

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, QRect place) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    // The & only marks the shortcut key, so it is taken out of the name screen readers get: "&OK"
    // becomes "OK".
    button->setAccessibleName(QString(text).remove(u'&'));
    button->setGeometry(place);
    // The dialog has no default button: Enter does not pick one for the user.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

} // namespace

FinishDialog::FinishDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fmResult"));
    setWindowTitle(QStringLiteral("Result"));
    setFixedSize(kWidth, kClosedHeight);
    setModal(true);

    gbResult = new QGroupBox(QStringLiteral("Result"), this);
    gbResult->setObjectName(QStringLiteral("gbResult"));
    gbResult->setGeometry(kResultPlace);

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
    // Plain text keeps a folder name with < or & in it from being read as markup.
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
    // Has the same rectangle as btnOpenFile, so the two must not be visible together: setRunResult
    // hides Open File before setDetails decides about this one.
    btnDetails =
        makeButton(this, "btnDetails", QStringLiteral("&Details"), QRect(248, 184, 125, 25));
    btnDetails->setCheckable(true);
    btnDetails->hide();

    memDetails = new QTextEdit(this);
    memDetails->setObjectName(QStringLiteral("memDetails"));
    memDetails->setGeometry(kDetailsPlace);
    memDetails->setReadOnly(true);
    memDetails->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Long paths wrap too: nothing is cut off at the side, and the text can be copied.
    memDetails->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    memDetails->setAccessibleName(QStringLiteral("Files not converted and warnings"));
    memDetails->hide();

    // Clicks and setChecked() from code both arrive through toggled, which keeps the details in
    // step with the button.
    connect(btnDetails, &QPushButton::toggled, this, &FinishDialog::setDetailsOpen);
    connect(btnOK, &QPushButton::clicked, this, &FinishDialog::btnOKClick);
    connect(btnOpenFolder, &QPushButton::clicked, this, &FinishDialog::btnOpenFolderClick);
    connect(btnOpenFile, &QPushButton::clicked, this, &QDialog::reject);

    // Comes last because applyLanguage touches the controls made above. Without a text table the
    // captions given here stay.
    if (!i18n::langTexts().isEmpty())
        applyLanguage();
}

// The details are built again because their headings are translated text inside the HTML. The
// caption and message keep the wording setRunResult gave them.
void FinishDialog::applyLanguage() {
    setWindowTitle(i18n::text(TextKey::Result));
    gbResult->setTitle(i18n::text(TextKey::Result));
    cbShowMessage->setText(i18n::text(TextKey::ShowMessageNextTime));
    cbShowMessage->setToolTip(i18n::text(TextKey::ShowMessageNextTime));
    cbShowMessage->setAccessibleName(i18n::text(TextKey::ShowMessageNextTime));
    btnOpenFolder->setText(i18n::text(TextKey::OpenFolder));
    btnOpenFolder->setToolTip(i18n::text(TextKey::OpenFolderHint));
    btnOpenFolder->setAccessibleName(QString(i18n::text(TextKey::OpenFolder)).remove(u'&'));
    btnDetails->setText(i18n::text(TextKey::Details));
    btnDetails->setToolTip(i18n::text(TextKey::DetailsHint));
    btnDetails->setAccessibleName(QString(i18n::text(TextKey::Details)).remove(u'&'));
    btnDetails->setAccessibleDescription(i18n::text(TextKey::DetailsHint));
    memDetails->setAccessibleName(i18n::text(TextKey::DetailsArea));
    fillDetails();
}

void FinishDialog::setRunResult(const RunResult& result) {
    labCaption->setText(i18n::text(TextKey::ConversionDone));
    QString message =
        result.folder.isEmpty()
            ? i18n::text(TextKey::ConvertedBesideInputs)
            : i18n::formatText(i18n::text(TextKey::ConvertedIntoFolder), {result.folder});
    // The counts below the folder, one a line.
    QStringList counts;
    // Zero counts are left out: 2 failed, 0 skipped and 1 stopped give two lines, set off from the
    // folder text by an empty line.
    for (const auto& [count, key] :
         {std::pair<int, int>{result.failures, TextKey::FilesNotConverted},
          std::pair<int, int>{result.skipped, TextKey::FilesSkipped},
          std::pair<int, int>{result.stopped, TextKey::FilesStopped}}) {
        if (count > 0)
            counts << i18n::formatText(i18n::text(key), {count});
    }
    if (!counts.isEmpty())
        message += QStringLiteral("\n\n") + counts.join(u'\n');
    labMessage->setText(message);
    // The width is fixed first because the height of a wrapped label depends on it; adjustSize()
    // then settles the height that fitMessage measures.
    labMessage->setFixedWidth(kRunMessageWidth);
    labMessage->adjustSize();
    labCaption->adjustSize();
    fitMessage();
    btnOpenFolder->show();
    btnOpenFile->hide();
    setDetails(result.details);
}

void FinishDialog::showRunResult(const RunResult& result, bool show) {
    setRunResult(result);
    if (!show)
        return;
    cbShowMessage->setChecked(true);
    // The dialog's return code is dropped either way: the check box's state travels through
    // onShowMessageConfirmed instead.
    if (execDialog)
        execDialog(*this);
    else
        exec();
}

void FinishDialog::fitMessage() {
    // A long folder with counts below it needs more lines than the box holds: the box grows,
    // and what lies below it moves down as much.
    const int needed = labMessage->y() + labMessage->height() + kMessageMargin;
    // Growth is measured from the original box, and only the difference from the growth already
    // applied moves anything, so it does not add up over several runs. A message 85 pixels high
    // needs 56 + 85 + 8 = 149, which is 20 more than 129, so the controls below move down 20. A
    // short message after that gives 0 - 20 and moves them back up.
    const int grownBy = std::max(0, needed - kResultPlace.height());
    const int move = grownBy - grownBy_;
    if (move == 0)
        return;
    grownBy_ = grownBy;
    gbResult->resize(kResultPlace.width(), kResultPlace.height() + grownBy_);
    // A control added below the box has to join this list, or a grown box would run into it.
    const std::initializer_list<QWidget*> below{cbShowMessage, btnOpenFolder, btnOK,
                                                btnOpenFile,   btnDetails,    memDetails};
    for (QWidget* widget : below)
        widget->move(widget->x(), widget->y() + move);
    // The details stay as they are; the call is made for its resize, since the window height
    // includes grownBy_.
    setDetailsOpen(detailsOpen());
}

// details_ is replaced first because setDetailsOpen and fillDetails both read it.
void FinishDialog::setDetails(const QList<Detail>& details) {
    details_ = details;
    setDetailsOpen(false);
    btnDetails->setVisible(!details_.isEmpty());
    fillDetails();
}

void FinishDialog::setDetailsOpen(bool open) {
    open = open && !details_.isEmpty();
    // The nested call finds the button already in the wanted state and goes no deeper; the outer
    // one then repeats the same visibility and size.
    if (btnDetails->isChecked() != open)
        btnDetails->setChecked(open); // comes back here through toggled
    memDetails->setVisible(open);
    setFixedSize(kWidth, (open ? kOpenHeight : kClosedHeight) + grownBy_);
}

// Asks the button and not memDetails->isVisible(), which is false whenever the dialog itself is
// hidden.
bool FinishDialog::detailsOpen() const {
    return btnDetails->isChecked();
}

void FinishDialog::fillDetails() {
    // The failed files first, then those converted with warnings: each file's name (its folder
    // beside it), and below it, indented, the engine's reason or warnings as it gave them.
    QString failed, warned;
    for (const Detail& detail : std::as_const(details_)) {
        // A reason takes precedence: an entry with both is listed as failed and its warnings are
        // not shown. One with neither is skipped.
        const QStringList lines =
            detail.reason.isEmpty() ? detail.warnings : QStringList{detail.reason};
        if (lines.isEmpty())
            continue;
        const QFileInfo file(detail.fileName);
        // The text goes into HTML, so every part from outside is escaped. The two-argument arg()
        // fills both places in one pass, which leaves a %2 inside a file name alone.
        QString item = QStringLiteral("<p style=\"margin:6px 0 0 0\"><b>%1</b> (%2)</p>")
                           .arg(file.fileName().toHtmlEscaped(), file.path().toHtmlEscaped());
        for (const QString& line : lines)
            item +=
                QStringLiteral("<p style=\"margin:0 0 0 16px\">%1</p>").arg(line.toHtmlEscaped());
        (detail.reason.isEmpty() ? warned : failed) += item;
    }
    QString html;
    // A group without files gets no heading, and the 12 pixel gap is used only when another group
    // stands above.
    auto section = [&html](int headingKey, const QString& items) {
        if (!items.isEmpty())
            html += QStringLiteral("<p style=\"margin:%2px 0 0 0\"><u>%1</u></p>")
                        .arg(i18n::text(headingKey).toHtmlEscaped(),
                             html.isEmpty() ? QStringLiteral("0") : QStringLiteral("12")) +
                    items;
    };
    section(TextKey::NotConvertedHeading, failed);
    section(TextKey::ConvertedWithWarningsHeading, warned);
    memDetails->setHtml(html);
}

void FinishDialog::btnOKClick() {
    // The option is handed over before accept() ends the dialog.
    if (onShowMessageConfirmed)
        onShowMessageConfirmed(cbShowMessage->isChecked());
    accept();
}

// The dialog closes even when there is no folder or no openUrl. The check box's state is not
// passed on here, only by OK.
void FinishDialog::btnOpenFolderClick() {
    const QString folder = folderToOpen ? folderToOpen() : QString();
    if (openUrl && !folder.isEmpty())
        openUrl(QUrl::fromLocalFile(folder));
    reject();
}
