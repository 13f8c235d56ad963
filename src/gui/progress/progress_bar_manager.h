#pragma once

// The program's one progress display: drives the bar, status line and caption of the progress
// window and mirrors every change onto the desktop's task bar entry. The work itself runs
// elsewhere (worker threads) and hears the user's Pause and Stop from the window's signals.

#include <QPointer>
#include <QString>

#include <cstdint>

class QLabel;
class QProgressBar;
class TfmProgressForm;

enum TProgressStyle : std::uint8_t { pbsMarquee = 0, pbsBlocks = 1, pbsSmooth = 2 };

class TProgressBarManager {
public:
    static constexpr std::uint64_t kBarMaximum = 65535;

    QPointer<TfmProgressForm> Form;
    QPointer<QProgressBar> Bar;
    QPointer<QLabel> StatusLabel;
    TProgressStyle Style = pbsBlocks;
    std::uint64_t Position = 2147483647;
    std::uint64_t Total = 2147483647;
    std::uint8_t MarqueeInterval = 50;
    // An endless bar stands still while the user's Pause holds the work.
    bool MarqueeWasRunning = false;

    void BeginProgress(const QString& caption, const QString& status, std::uint64_t total,
                       bool showWindow);
    void SetStatus(const QString& status, const QString& caption);
    void SetPosition(std::uint64_t value);
    void SetTotal(std::uint64_t value);
    void SetStyle(TProgressStyle style);
    void StartMarquee(bool showWindow);
    void StopMarquee(bool hideWindow);
    void FinishProgress(bool hideWindow);
    void SetFormVisible(bool visible);
    void RestoreForm();
    void MinimizeForm();
    void AttachBar(QProgressBar* bar);
    // The window's Pause and Stop as they reach the bar.
    void PauseToggled(bool paused);
    void StopClicked();
    // The position on the bar's 16-bit scale, 0 to 65535.
    int ScaledPosition() const;

private:
    void applyRange();
};

// The manager, with its window made (hidden) when there is none.
TProgressBarManager& ProgressBarManager();
// The progress window, made (hidden) on first use and wired to the manager.
TfmProgressForm* ProgressForm();
// Detaches the window from the manager and deletes it once control is back in the event loop
// (it may be freed from inside one of its own buttons).
void FreeProgressForm();
void UpdateProgressFormCaptions();

