#pragma once

// One job's progress display: makes the progress window (hidden), drives its bar, status line
// and caption, and mirrors every change onto the desktop's task bar entry. Whoever owns the
// manager owns the window with it (a conversion run does) and hears the user's Pause and Stop
// from the window's signals; the work itself runs elsewhere (worker threads).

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

    // Makes the window, hidden, with its captions in the current language.
    TProgressBarManager();
    // Hides the window and deletes it once control is back in the event loop: it may be one of
    // its own buttons that ends the job.
    ~TProgressBarManager();
    TProgressBarManager(const TProgressBarManager&) = delete;
    TProgressBarManager& operator=(const TProgressBarManager&) = delete;

    TfmProgressForm* form() const { return Form; }
    TProgressStyle style() const { return Style; }
    std::uint64_t position() const { return Position; }
    std::uint64_t total() const { return Total; }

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
    // The position on the bar's 16-bit scale, 0 to 65535.
    int ScaledPosition() const;

private:
    void AttachBar(QProgressBar* bar);
    // The window's Pause and Stop as they reach the bar.
    void PauseToggled(bool paused);
    void StopClicked();
    void applyRange();

    QPointer<TfmProgressForm> Form;
    QPointer<QProgressBar> Bar;
    QPointer<QLabel> StatusLabel;
    TProgressStyle Style = pbsBlocks;
    std::uint64_t Position = 2147483647;
    std::uint64_t Total = 2147483647;
    // An endless bar stands still while the user's Pause holds the work.
    bool MarqueeWasRunning = false;
};
