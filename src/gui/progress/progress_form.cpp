/*
 * Lays out the progress window by hand, turns its button clicks into signals and ties its
 * minimized state to the program's other windows. A click updates the window's own flags and emits
 * a signal; what follows from it is up to the listeners. When the window itself is minimized or
 * brought back, changeEvent does the same to the other program windows. After a press of Minimize
 * a 50 ms timer waits for the window to be back and then asks for the program to be restored.
 */
#include "gui/progress/progress_form.h"

#include "core/i18n/lang_texts.h"
#include "core/i18n/text_keys.h"
#include "gui/widgets/window_role.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindowStateChangeEvent>

using i18n::TextKey;

namespace {

constexpr int kWidth = 552;
constexpr int kHeight = 94;

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, int left) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setAccessibleName(caption);
    // The row ends at 62 + 25 = 87, inside the window's height of 94.
    button->setGeometry(left, 62, 109, 25);
    button->setAutoDefault(false);
    return button;
}

// Top-level windows that the user sees as the program (tool tips and menus excluded).
QList<QWidget*> programWindows() {
    QList<QWidget*> windows;
    // Qt still counts a minimized window as visible, so restoreApplication finds it here, while a
    // window that was hidden stays hidden.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() &&
            (widget->windowType() == Qt::Window || widget->windowType() == Qt::Dialog))
            windows << widget;
    }
    return windows;
}

} // namespace

void minimizeApplication() {
    for (QWidget* window : programWindows()) {
        if (!window->isMinimized())
            window->setWindowState(window->windowState() | Qt::WindowMinimized);
    }
}

void restoreApplication() {
    for (QWidget* window : programWindows()) {
        if (window->isMinimized())
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    }
}

TfmProgressForm::TfmProgressForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint) {
    useWindowRoles();
    setObjectName(QStringLiteral("fmProgressForm"));
    // Closing this window must not count as closing the program's last one.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(kWidth, kHeight);

    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setAccessibleName(QStringLiteral("Status"));
    // This width, 552 - 8 = 544, is also the one the progress manager shortens a long status to.
    lblStatus->setGeometry(4, 8, kWidth - 8, 16);

    pbrProgress = new QProgressBar(this);
    pbrProgress->setObjectName(QStringLiteral("pbrProgress"));
    pbrProgress->setAccessibleName(QStringLiteral("Progress"));
    pbrProgress->setGeometry(0, 26, kWidth, 27);
    pbrProgress->setTextVisible(false);

    btnPause = makeButton(this, "btnPause", QStringLiteral("Pause"), 102);
    btnStop = makeButton(this, "btnStop", QStringLiteral("Stop"), 218);
    btnMinimize = makeButton(this, "btnMinimize", QStringLiteral("Minimize"), 333);
    connect(btnPause, &QPushButton::clicked, this, &TfmProgressForm::btnPauseClick);
    connect(btnStop, &QPushButton::clicked, this, &TfmProgressForm::btnStopClick);
    connect(btnMinimize, &QPushButton::clicked, this, &TfmProgressForm::btnMinimizeClick);

    TimerWindowsZOrderRestore = new QTimer(this);
    TimerWindowsZOrderRestore->setInterval(50);
    connect(TimerWindowsZOrderRestore, &QTimer::timeout, this,
            &TfmProgressForm::TimerWindowsZOrderRestoreTimer);

    // Centred on the area that panels leave free: a 1920 x 1080 area has its centre at (959, 539),
    // the window's own is (275, 46), so it goes to (684, 493).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TfmProgressForm::~TfmProgressForm() = default;

void TfmProgressForm::applyLanguage() {
    // Choosing by paused_ keeps the Resume caption when the language changes during a pause.
    btnPause->setText(i18n::text(paused_ ? TextKey::ProgressResume : TextKey::ProgressPause));
    btnStop->setText(i18n::text(TextKey::ProgressStop));
    btnMinimize->setText(i18n::text(TextKey::ProgressMinimize));
    for (QPushButton* button : {btnPause, btnStop, btnMinimize})
        button->setAccessibleName(button->text());
}

void TfmProgressForm::btnPauseClick() {
    // Flipped before the signal, so that a listener calling paused() gets the same value as the
    // argument.
    paused_ = !paused_;
    btnPause->setText(i18n::text(paused_ ? TextKey::ProgressResume : TextKey::ProgressPause));
    btnPause->setAccessibleName(btnPause->text());
    Q_EMIT pauseToggled(paused_);
}

void TfmProgressForm::btnStopClick() {
    stopRequested_ = true;
    Q_EMIT stopClicked();
}

void TfmProgressForm::btnMinimizeClick() {
    Q_EMIT minimizeClicked();
    // Set after the signal, so a state change handled during the emit does not see the flag; the
    // next one starts the timer.
    MinimizedByButton = true;
    TimerWindowsZOrderRestore->stop();
}

void TfmProgressForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    // Other state changes, such as maximizing, arrive here too; comparing with the old state lets
    // only a real step into or out of minimized through.
    const bool wasMinimized = change->oldState() & Qt::WindowMinimized;
    if (isMinimized() && !wasMinimized) {
        // Minimizing the progress window minimizes the program.
        minimizeApplication();
    } else if (!isMinimized() && wasMinimized) {
        restoreApplication();
        // On top once the others are back: the raise waits for their restoring to be handled.
        QTimer::singleShot(0, this, [this] {
            if (!isMinimized())
                raise();
        });
    }
    if (MinimizedByButton) {
        TimerWindowsZOrderRestore->start();
        MinimizedByButton = false;
    }
}

void TfmProgressForm::closeEvent(QCloseEvent* event) {
    paused_ = false;
    stopRequested_ = false;
    QWidget::closeEvent(event);
}

void TfmProgressForm::TimerWindowsZOrderRestoreTimer() {
    // Back from the task bar: the progress window comes up again on top.
    if (isVisible() && !isMinimized()) {
        // The timer keeps ticking while the window is minimized and stops after this one request.
        Q_EMIT restoreWanted();
        TimerWindowsZOrderRestore->stop();
    }
}
