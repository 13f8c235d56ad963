#include "gui/progress/progress_bar_manager.h"

#include "core/i18n/lang_texts.h"
#include "gui/progress/progress_form.h"
#include "gui/progress/taskbar_progress.h"

#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>

TProgressBarManager::TProgressBarManager() {
    Form = new TfmProgressForm;
    AttachBar(Form->pbrProgress);
    StatusLabel = Form->lblStatus;
    // The manager cuts these as it goes; the window itself goes a moment later.
    QObject::connect(Form, &TfmProgressForm::pauseToggled, Form,
                     [this](bool paused) { PauseToggled(paused); });
    QObject::connect(Form, &TfmProgressForm::stopClicked, Form, [this] { StopClicked(); });
    QObject::connect(Form, &TfmProgressForm::minimizeClicked, Form, [this] { MinimizeForm(); });
    QObject::connect(Form, &TfmProgressForm::restoreWanted, Form, [this] { RestoreForm(); });
    Form->applyLanguage();
}

TProgressBarManager::~TProgressBarManager() {
    StopMarquee(false);
    if (Form) {
        // A click still on its way to the window reaches nothing of the manager now.
        QObject::disconnect(Form, nullptr, Form, nullptr);
        Form->hide();
        Form->deleteLater();
    }
}

void TProgressBarManager::PauseToggled(bool paused) {
    if (paused) {
        MarqueeWasRunning = Style == pbsMarquee;
        if (MarqueeWasRunning)
            StopMarquee(false);
    } else if (MarqueeWasRunning) {
        StartMarquee(false);
    }
}

void TProgressBarManager::StopClicked() {
    MarqueeWasRunning = false;
}

void TProgressBarManager::BeginProgress(const QString& caption, const QString& status,
                                        std::uint64_t total, bool showWindow) {
    if (total > 0)
        StopMarquee(false);
    SetPosition(0);
    SetTotal(total);
    SetTaskbarValue(Total, Position);
    SetTaskbarState(2);
    SetStatus(status, {});
    if (showWindow && Form) {
        SetFormVisible(true);
        Form->setWindowTitle(caption);
    }
}

void TProgressBarManager::SetStatus(const QString& status, const QString& caption) {
    if (!StatusLabel || StatusLabel->toolTip() == status)
        return;
    // Several long file names do not fit the window's one line: their middle gives way, and the
    // whole status is the tool tip.
    StatusLabel->setToolTip(status);
    StatusLabel->setText(
        StatusLabel->fontMetrics().elidedText(status, Qt::ElideMiddle, StatusLabel->width()));
    StatusLabel->repaint();
    if (!caption.isEmpty() && Form) {
        Form->setWindowTitle(caption);
        Form->repaint();
    }
}

int TProgressBarManager::ScaledPosition() const {
    std::uint64_t v = std::min({Position, kBarMaximum, Total});
    if (Total > kBarMaximum) {
        // Position never exceeds Total, so the product fits: Total < 2^64 / 65536 in practice;
        // for larger totals divide first to stay in range.
        v = Total <= UINT64_MAX / kBarMaximum ? Position * kBarMaximum / Total
                                              : Position / (Total / kBarMaximum);
    }
    return int(std::min(v, kBarMaximum));
}

void TProgressBarManager::applyRange() {
    // The whole total counts: its low 32 bits alone would turn a 2^32 total into an empty range.
    Bar->setRange(0, int(std::min(kBarMaximum, Total)));
}

void TProgressBarManager::SetTotal(std::uint64_t value) {
    if (!Bar || value == Total)
        return;
    Total = value;
    if (Style != pbsMarquee)
        applyRange();
    SetTaskbarValue(Total, Position);
}

void TProgressBarManager::SetPosition(std::uint64_t value) {
    if (!Bar || value == Position || Style == pbsMarquee)
        return;
    Position = std::min(value, Total);
    const int s = ScaledPosition();
    // Stepping back one first makes the bar draw the new value at once instead of animating.
    if (s > 0)
        Bar->setValue(s - 1);
    Bar->setValue(s);
    SetTaskbarValue(Total, Position);
}

void TProgressBarManager::SetStyle(TProgressStyle style) {
    if (!Bar || style == Style)
        return;
    if (Style == pbsMarquee)
        StopMarquee(false);
    Style = style;
    if (style == pbsMarquee)
        StartMarquee(false);
}

void TProgressBarManager::StartMarquee(bool showWindow) {
    if (!Bar)
        return;
    Style = pbsMarquee;
    // A range of 0 to 0 is Qt's endless bar.
    Bar->setRange(0, 0);
    if (showWindow)
        SetFormVisible(true);
    SetTaskbarState(1);
}

void TProgressBarManager::StopMarquee(bool hideWindow) {
    if (!Bar)
        return;
    applyRange();
    Bar->setValue(ScaledPosition());
    if (hideWindow)
        SetFormVisible(false);
    Style = pbsSmooth;
    SetTaskbarState(0);
}

void TProgressBarManager::FinishProgress(bool hideWindow) {
    SetPosition(Total - 1);
    SetPosition(Total);
    if (hideWindow)
        SetFormVisible(false);
    SetTaskbarState(0);
}

void TProgressBarManager::SetFormVisible(bool visible) {
    if (!Form)
        return;
    if (Form->isVisible() && !visible)
        Form->hide();
    else if (!Form->isVisible() && visible) {
        Form->show();
        Form->raise();
    }
}

void TProgressBarManager::RestoreForm() {
    if (!Form)
        return;
    restoreApplication();
    if (Form) {
        Form->setWindowState(Form->windowState() & ~Qt::WindowMinimized);
        Form->raise();
    }
}

void TProgressBarManager::MinimizeForm() {
    if (!Form)
        return;
    if (Form)
        Form->setWindowState(Form->windowState() | Qt::WindowMinimized);
    if (Style == pbsMarquee) {
        StartMarquee(false);
    } else {
        // Sends both values again, to the bar and to the task bar entry.
        SetTotal(Total + 1);
        SetPosition(Position + 1);
    }
}

void TProgressBarManager::AttachBar(QProgressBar* bar) {
    if (bar == Bar)
        return;
    Bar = bar;
    SetTotal(100);
    SetStyle(pbsSmooth);
    SetPosition(0);
}
