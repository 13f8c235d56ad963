/*
 * Shows the state of an update check and lets the user start one, choose how often it runs and
 * open the web or download address. The host keeps one form and binds it to a scheduler; showing
 * the form leads through showEvent to RefreshView, which reads everything anew from that
 * scheduler. RefreshView sets the texts first, then measures the labels, and lets layoutBoxes
 * shorten the window around the boxes that have something to show. The form does not follow the
 * check by itself: a later result appears at the next refresh.
 */
#include "gui/update/check_new_version_form.h"

#include "core/util/codepage.h"
#include "gui/widgets/window_role.h"
#include "update/day_number.h"
#include "update/rtf_reader.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QThread>
#include <QUrl>

namespace update::ui {

namespace {

// Index 0 is the reasons box and index 1 the history box, here and in kLabelTop.
constexpr int kBoxTop[] = {132, 400};
constexpr int kLabelTop[] = {112, 382};
constexpr int kBoxHeight = 245;
constexpr int kButtonTop = 655;
constexpr int kValueGap = 5;
constexpr int kClickPauseMs = 100;
const QString kUnknown = QStringLiteral("???");

QLabel* makeLabel(QWidget* parent, const char* name, int x, int y, bool bold = false) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(x, y);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

QPushButton* makeButton(QWidget* parent, const char* name, QRect geometry) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    return button;
}

QTextEdit* makeBox(QWidget* parent, const char* name, int top) {
    auto* box = new QTextEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(6, top, 685, kBoxHeight);
    box->setReadOnly(true);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return box;
}

void setTextColor(QLabel* label, const QColor& color) {
    // The palette is a copy, so it has to be set back on the label for the colour to take effect.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// A caption as an accessible name: without its closing colon and blanks.
QString spokenName(QString caption) {
    // "Latest version : " is trimmed, loses its colon and is trimmed again, which gives "Latest
    // version".
    caption = caption.trimmed();
    while (caption.endsWith(u':'))
        caption.chop(1);
    return caption.trimmed();
}

// Connects the scheduler's side, which knows only CheckDialogHost, with the one form. The form is
// made at the first request and used again for later ones.
class DialogHost : public CheckDialogHost {
public:
    bool isShowing() const override { return form_ && form_->isVisible(); }
    void showFor(UpdateCheckScheduler& component) override {
        if (!form_)
            form_ = new TfmCheckNewVersion; // lives as long as the process, hidden when closed
        // A visible form is only refreshed and keeps the scheduler it is bound to. A hidden one
        // takes the given scheduler and is refreshed by being shown.
        if (form_->isVisible())
            form_->RefreshView();
        else
            form_->BindComponent(&component);
        form_->raise();
        form_->activateWindow();
    }
    TfmCheckNewVersion* form() const { return form_; }

private:
    // Becomes null if the form is deleted elsewhere, so the next showFor makes a new one instead
    // of using a dead pointer.
    QPointer<TfmCheckNewVersion> form_;
};

DialogHost& host() {
    // Made at the first call; checkDialogHost and checkDialog both go through it and so speak of
    // the same form.
    static DialogHost instance;
    return instance;
}

} // namespace

CheckDialogHost& checkDialogHost() {
    return host();
}

// Null until showFor has run for the first time.
TfmCheckNewVersion* checkDialog() {
    return host().form();
}

TfmCheckNewVersion::TfmCheckNewVersion(QWidget* parent) : QWidget(parent, Qt::Dialog) {
    useWindowRoles();
    setObjectName(QStringLiteral("fmCheckNewVersion"));
    // With CustomizeWindowHint only the named parts of the title bar are asked for, so there is no
    // minimize or maximize button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(kDesignedWidth, kDesignedHeight);
    // Left open, it must not keep the program running after the main window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    // The controls must exist before applyLanguage writes their captions.
    buildControls();
    applyLanguage();
}

// Makes the controls without texts. Each value label starts at the same place as its caption and
// is moved beside it by RefreshView, once the width of the translated caption is known.
void TfmCheckNewVersion::buildControls() {
    lblProgramName = makeLabel(this, "lblProgramName", 8, 16);
    lblProgramNameValue = makeLabel(this, "lblProgramNameValue", 8, 16);
    lblInstalledVersion = makeLabel(this, "lblInstalledVersion", 8, 36);
    lblInstalledVersionValue = makeLabel(this, "lblInstalledVersionValue", 8, 36);
    lblLatestVersion = makeLabel(this, "lblLatestVersion", 8, 56, true);
    lblLatestVersionValue = makeLabel(this, "lblLatestVersionValue", 8, 56, true);
    lblErrorText = makeLabel(this, "lblErrorText", 8, 87, true);
    lblReasonsForUpdating = makeLabel(this, "lblReasonsForUpdating", 8, kLabelTop[0]);
    memReasonsForUpdating = makeBox(this, "memReasonsForUpdating", kBoxTop[0]);
    lblProgramsHistory = makeLabel(this, "lblProgramsHistory", 8, kLabelTop[1]);
    memProgramHistory = makeBox(this, "memProgramHistory", kBoxTop[1]);

    pnlCheckNewVersion = new QWidget(this);
    pnlCheckNewVersion->setObjectName(QStringLiteral("pnlCheckNewVersion"));
    pnlCheckNewVersion->setGeometry(490, 10, 200, 99);
    btnCheckNewVersion =
        makeButton(pnlCheckNewVersion, "btnCheckNewVersion", QRect(10, 6, 180, 25));
    lblCheckForNewVersion = makeLabel(pnlCheckNewVersion, "lblCheckForNewVersion", 12, 38);
    cbCheckForNewVersion = new QComboBox(pnlCheckNewVersion);
    cbCheckForNewVersion->setObjectName(QStringLiteral("cbCheckForNewVersion"));
    cbCheckForNewVersion->setGeometry(11, 56, 180, cbCheckForNewVersion->sizeHint().height());
    lblLastChecked = makeLabel(pnlCheckNewVersion, "lblLastChecked", 12, 82);
    lblLastCheckedValue = makeLabel(pnlCheckNewVersion, "lblLastCheckedValue", 12, 82);

    btnVisitWebSite = makeButton(this, "btnVisitWebSite", QRect(116, kButtonTop, 175, 25));
    btnOK = makeButton(this, "btnOK", QRect(312, kButtonTop, 73, 25));
    btnDownloadNewVersion =
        makeButton(this, "btnDownloadNewVersion", QRect(406, kButtonTop, 175, 25));

    connect(btnCheckNewVersion, &QPushButton::clicked, this,
            &TfmCheckNewVersion::btnCheckNewVersionClick);
    // activated comes only from the user's choice. Filling the list in fillPeriods therefore does
    // not store a period.
    connect(cbCheckForNewVersion, &QComboBox::activated, this,
            &TfmCheckNewVersion::cbCheckForNewVersionChange);
    connect(btnVisitWebSite, &QPushButton::clicked, this,
            &TfmCheckNewVersion::btnVisitWebSiteClick);
    connect(btnDownloadNewVersion, &QPushButton::clicked, this,
            &TfmCheckNewVersion::btnDownloadNewVersionClick);
    connect(btnOK, &QPushButton::clicked, this, &TfmCheckNewVersion::btnOKClick);
}

void TfmCheckNewVersion::BindComponent(UpdateCheckScheduler* component) {
    // Set before show, because showEvent refreshes the form from this scheduler.
    FComponent = component;
    show();
}

void TfmCheckNewVersion::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first showing centres the window across the screen; later ones keep the place the
    // user gave it. The height on the screen is left to layoutBoxes.
    if (!FPlaced) {
        FPlaced = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->geometry().center().x() - width() / 2, y());
    }
    RefreshView();
}

void TfmCheckNewVersion::applyLanguage() {
    // The scheduler renews its own texts first, as they are read from it just below. Without a
    // scheduler the default texts serve, which is the case while the form is being constructed.
    if (FComponent)
        FComponent->applyLanguage();
    const TLanguageStrings defaults;
    const TLanguageStrings& texts = FComponent ? FComponent->LanguageStrings() : defaults;
    setWindowTitle(texts.FormCaption);
    lblProgramName->setText(texts.LabelProgramName);
    lblInstalledVersion->setText(texts.LabelInstalledVersion);
    lblLatestVersion->setText(texts.LabelLatestVersion);
    lblReasonsForUpdating->setText(texts.LabelReasonsForUpdate);
    lblProgramsHistory->setText(texts.LabelProgramHistory);
    btnCheckNewVersion->setText(texts.ButtonCheckNewVersion);
    lblCheckForNewVersion->setText(texts.LabelCheckForNewVersion);
    lblLastChecked->setText(texts.LabelLastCheckedData);
    btnVisitWebSite->setText(texts.ButtonVisitWebSite);
    btnOK->setText(texts.ButtonOk);
    btnDownloadNewVersion->setText(texts.ButtonDownloadNewVersion);

    // Screen readers hear each value under its label's caption.
    const std::pair<QWidget*, QString> names[] = {
        {lblProgramNameValue, texts.LabelProgramName},
        {lblInstalledVersionValue, texts.LabelInstalledVersion},
        {lblLatestVersionValue, texts.LabelLatestVersion},
        {memReasonsForUpdating, texts.LabelReasonsForUpdate},
        {memProgramHistory, texts.LabelProgramHistory},
        {cbCheckForNewVersion, texts.LabelCheckForNewVersion},
        {lblLastCheckedValue, texts.LabelLastCheckedData},
        {btnCheckNewVersion, texts.ButtonCheckNewVersion},
        {btnVisitWebSite, texts.ButtonVisitWebSite},
        {btnOK, texts.ButtonOk},
        {btnDownloadNewVersion, texts.ButtonDownloadNewVersion},
        {lblErrorText, texts.FormCaption},
    };
    // The message label has no caption of its own and is named after the window title.
    for (const auto& [widget, caption] : names)
        widget->setAccessibleName(spokenName(caption));
    for (QLabel* label :
         {lblProgramName, lblInstalledVersion, lblLatestVersion, lblReasonsForUpdating,
          lblProgramsHistory, lblCheckForNewVersion, lblLastChecked})
        label->setAccessibleName(spokenName(label->text()));
}

// Rebuilds the list of periods and selects the one the scheduler uses. Without a scheduler the
// list stays empty.
void TfmCheckNewVersion::fillPeriods() {
    cbCheckForNewVersion->clear();
    if (!FComponent)
        return;
    const TCheckPeriodShow& periods = FComponent->CheckPeriodList();
    for (const TSingleCheckPeriodShow& period : periods.items())
        cbCheckForNewVersion->addItem(period.Caption);
    if (cbCheckForNewVersion->count() == 0)
        return;
    // If no entry has the scheduler's number of days, the first one is shown, but the scheduler's
    // period is not changed by that.
    int selected = 0;
    for (int i = 0; i < cbCheckForNewVersion->count(); ++i) {
        // The entry's caption leads back to its period, as in cbCheckForNewVersionChange. With
        // entries of 1, 7 and 30 days and a period of 7, the loop stops at index 1.
        const TSingleCheckPeriodShow* period =
            periods.findByCaption(cbCheckForNewVersion->itemText(i));
        if (period && period->DaysCount == FComponent->CheckPeriod()) {
            selected = i;
            break;
        }
    }
    cbCheckForNewVersion->setCurrentIndex(selected);
}

// Brings the whole form up to date with the scheduler. The order matters: texts, then label sizes,
// then the places of the values, which depend on those sizes, and last the height of the window.
void TfmCheckNewVersion::RefreshView() {
    fillPeriods();
    applyLanguage();
    // Set first, so the question marks remain wherever the checks below find no usable value.
    lblLatestVersionValue->setText(kUnknown);
    lblLastCheckedValue->setText(kUnknown);
    if (FComponent) {
        lblProgramNameValue->setText(FComponent->setup().ProgramName);
        // Version "1.2" and build "345" are shown as "1.2. 345".
        lblInstalledVersionValue->setText(FComponent->setup().CurrentVersion +
                                          QStringLiteral(". ") + FComponent->setup().CurrentBuild);
        // Day number 0 stands for no date; a number that gives no valid date leaves the question
        // marks too.
        if (FComponent->lastCheck().DateCheck != 0) {
            const QDateTime checked = fromDayNumber(FComponent->lastCheck().DateCheck);
            if (checked.isValid())
                lblLastCheckedValue->setText(
                    QLocale::system().toString(checked.date(), QLocale::ShortFormat));
        }
        if (!FComponent->lastCheck().LatestCheckVersion.trimmed().isEmpty())
            lblLatestVersionValue->setText(FComponent->lastCheck().LatestCheckVersion);
        // No second check can be started from here while one is running; the refresh after its end
        // enables the button again.
        btnCheckNewVersion->setEnabled(FComponent->lastCheck().State != TUpdateState::usChecking);
    }
    // Must follow the values above, since an error puts the question marks back over two of them.
    showState();
    // The labels were placed without a layout, so they keep their old size until told to fit the
    // new text.
    for (QLabel* label :
         {lblProgramName, lblInstalledVersion, lblLatestVersion, lblLastChecked,
          lblProgramNameValue, lblInstalledVersionValue, lblLatestVersionValue, lblLastCheckedValue,
          lblErrorText, lblReasonsForUpdating, lblProgramsHistory, lblCheckForNewVersion})
        label->adjustSize();
    const std::pair<QLabel*, QLabel*> pairs[] = {
        {lblProgramName, lblProgramNameValue},
        {lblInstalledVersion, lblInstalledVersionValue},
        {lblLatestVersion, lblLatestVersionValue},
        {lblLastChecked, lblLastCheckedValue},
    };
    // A caption at 8 that is 90 wide puts its value at 8 + 90 + 5 = 103.
    for (const auto& [label, value] : pairs)
        value->move(label->x() + label->width() + kValueGap, label->y());
    layoutBoxes();
}

// Writes the message line for the state of the last check: blue while checking, green for the
// latest version or an optional update, red for an old version or an error.
void TfmCheckNewVersion::showState() {
    if (!FComponent)
        return;
    const TLanguageStrings& texts = FComponent->LanguageStrings();
    switch (FComponent->lastCheck().State) {
    case TUpdateState::usNotChecked:
        lblErrorText->clear();
        break;
    case TUpdateState::usChecking:
        lblErrorText->setText(texts.UpdateInProgress);
        setTextColor(lblErrorText, QColor(0, 0, 255));
        break;
    case TUpdateState::usLatestVersion:
        lblErrorText->setText(texts.HaveLatestVersion);
        setTextColor(lblErrorText, QColor(0, 128, 0));
        break;
    case TUpdateState::usOptionalUpdate:
        lblErrorText->setText(texts.HaveNewInternalBuild);
        setTextColor(lblErrorText, QColor(0, 128, 0));
        break;
    case TUpdateState::usOldVersion:
        lblErrorText->setText(texts.HaveOldVersion);
        setTextColor(lblErrorText, QColor(255, 0, 0));
        break;
    case TUpdateState::usError:
        lblErrorText->setText(FComponent->lastCheck().ErrorText);
        setTextColor(lblErrorText, QColor(255, 0, 0));
        // Replaces what RefreshView has just filled in: after an error neither the version nor the
        // date of the last check is shown.
        lblLatestVersionValue->setText(kUnknown);
        lblLastCheckedValue->setText(kUnknown);
        break;
    // The message line keeps the text and colour it had before.
    case TUpdateState::usCancelled:
        break;
    }
}

// Shows the reasons and the history only for a found update that brings such text, and closes the
// gaps the hidden ones leave. All places are counted from the designed ones, not the current ones,
// so repeated calls do not add up.
void TfmCheckNewVersion::layoutBoxes() {
    const bool update =
        FComponent && (FComponent->lastCheck().State == TUpdateState::usOptionalUpdate ||
                       FComponent->lastCheck().State == TUpdateState::usOldVersion);
    // update is false without a scheduler, so FComponent is not touched then.
    const bool showReasons = update && !FComponent->lastCheck().ReasonsText.isEmpty();
    const bool showHistory = update && !FComponent->lastCheck().HistoryText.isEmpty();
    // The two texts come in different forms: the reasons are RTF and become HTML, the history is
    // plain text in a legacy code page.
    if (showReasons)
        memReasonsForUpdating->setHtml(rtfToHtml(FComponent->lastCheck().ReasonsText));
    if (showHistory)
        memProgramHistory->setPlainText(codepage::fromLegacy(FComponent->lastCheck().HistoryText));
    lblReasonsForUpdating->setVisible(showReasons);
    memReasonsForUpdating->setVisible(showReasons);
    lblProgramsHistory->setVisible(showHistory);
    memProgramHistory->setVisible(showHistory);

    // From the label's top to the box's bottom: 132 + 245 - 112 = 265 for the reasons and 400 +
    // 245 - 382 = 263 for the history.
    const int reasonsSpace = kBoxTop[0] + kBoxHeight - kLabelTop[0];
    const int historySpace = kBoxTop[1] + kBoxHeight - kLabelTop[1];
    const int height =
        kDesignedHeight - (showReasons ? 0 : reasonsSpace) - (showHistory ? 0 : historySpace);
    // The history moves up into the reasons' place when only the reasons are missing, so it
    // stays inside the shortened window.
    const int historyShift = showReasons ? 0 : reasonsSpace;
    // Without the reasons the label goes to 382 - 265 = 117 and the box to 400 - 265 = 135, close
    // to where the reasons would begin.
    lblProgramsHistory->move(lblProgramsHistory->x(), kLabelTop[1] - historyShift);
    memProgramHistory->move(memProgramHistory->x(), kBoxTop[1] - historyShift);
    setFixedSize(kDesignedWidth, height);
    // The buttons keep their distance from the bottom edge: 655 with both boxes, 390 without the
    // reasons, and 655 - 265 - 263 = 127 without both, still below the panel that ends at 109.
    const int buttonTop = height - (kDesignedHeight - kButtonTop);
    for (QPushButton* button : {btnVisitWebSite, btnOK, btnDownloadNewVersion})
        button->move(button->x(), buttonTop);
    // The height may have changed, so the window is centred vertically at each refresh; its x
    // stays.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(x(), (screen->geometry().height() - height) / 2);
}

void TfmCheckNewVersion::btnCheckNewVersionClick() {
    if (!FComponent)
        return;
    FComponent->CheckNow();
    // Holds this thread for a moment; the refresh then shows whatever state the check has reached
    // by that time.
    QThread::msleep(kClickPauseMs);
    RefreshView();
}

void TfmCheckNewVersion::cbCheckForNewVersionChange() {
    if (!FComponent)
        return;
    // One day is stored if nothing is selected (index -1) or the caption leads to no period.
    int days = 1;
    const int index = cbCheckForNewVersion->currentIndex();
    if (index >= 0 && index < cbCheckForNewVersion->count()) {
        if (const TSingleCheckPeriodShow* period =
                FComponent->CheckPeriodList().findByCaption(cbCheckForNewVersion->itemText(index)))
            days = period->DaysCount;
    }
    // Stored at once: a check started before the program ends reads the stored period, and
    // would otherwise put back the one the user just replaced.
    FComponent->setCheckPeriod(days);
}

void TfmCheckNewVersion::openAddress(const QString& address) {
    // An empty address does nothing; others go to the desktop, which picks the program that opens
    // them.
    if (!address.isEmpty())
        QDesktopServices::openUrl(QUrl(address));
}

void TfmCheckNewVersion::btnVisitWebSiteClick() {
    if (FComponent)
        openAddress(FComponent->setup().SitePath);
}

void TfmCheckNewVersion::btnDownloadNewVersionClick() {
    if (FComponent)
        openAddress(FComponent->setup().DownloadPath);
}

void TfmCheckNewVersion::btnOKClick() {
    // Closing only hides the form, as it is not set to be deleted on close; showFor can bring it
    // back.
    close();
}

} // namespace update::ui
