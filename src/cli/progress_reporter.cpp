/*
 * Keeps the counts of a batch and draws them on standard error. Worker threads report by slot:
 * fileStarted opens one, setFilePercent updates it, and fileEnded moves its share into the totals.
 * Drawing works by erasing the block last written and writing a new one, so drawnLines_ must match
 * what is on the screen. Methods ending in Locked expect the caller to hold mutex_ and must not
 * call the public ones, which would lock it a second time.
 */
#include "cli/progress_reporter.h"

#include "core/util/string_utils.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

int terminalWidth() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

// One column short of the width, so a line never wraps and the block can be redrawn in place.
QString fitted(const QString& line, int width) {
    const int room = std::max(10, width - 1);
    if (line.size() <= room)
        return line;
    return line.left(room - 1) + QChar(0x2026);
}

} // namespace

ProgressReporter::Style ProgressReporter::styleFor(bool quiet) {
    if (quiet)
        return Style::Quiet;
    return ::isatty(STDERR_FILENO) ? Style::Bar : Style::Lines;
}

// The slots are a fixed array because their atomics can be neither copied nor moved, which a
// growing vector would need.
ProgressReporter::ProgressReporter(Style style, int totalFiles, int slots,
                                   const QString& formatName)
    : style_(style), totalFiles_(totalFiles), formatName_(formatName),
      slots_(std::make_unique<Slot[]>(slots)), slotCount_(slots) {}

ProgressReporter::~ProgressReporter() {
    finish();
}

void ProgressReporter::fileStarted(int slot, const QString& source, double seconds) {
    // The progress window's status line: the file's name without its folder, and the format.
    const QString status =
        QStringLiteral("Converting %1 to %2").arg(QFileInfo(source).fileName(), formatName_);
    // Status, length and percent change under one lock, so a redraw cannot show the new name with
    // the previous file's percentage.
    std::lock_guard lock(mutex_);
    slots_[slot].status = status;
    slots_[slot].seconds = seconds > 0 ? seconds : 0;
    slots_[slot].percent.store(0);
    if (style_ == Style::Lines)
        writeLocked((status + u'\n').toUtf8());
}

void ProgressReporter::setFileSeconds(int slot, double seconds) {
    std::lock_guard lock(mutex_);
    slots_[slot].seconds = seconds > 0 ? seconds : 0;
}

// Takes no lock, so a worker never waits here for a terminal write; the new value shows at the
// next redraw.
void ProgressReporter::setFilePercent(int slot, int percent) {
    slots_[slot].percent.store(std::clamp(percent, 0, 100), std::memory_order_relaxed);
}

void ProgressReporter::fileEnded(int slot) {
    std::lock_guard lock(mutex_);
    slots_[slot].status.clear();
    // Counts only the part that was converted: a file of 200 seconds that ended at 40 percent adds
    // 80 seconds. The slot's percent is left as it is, since an empty status already keeps the
    // slot out of the sums.
    secondsEnded_ += slots_[slot].seconds * slots_[slot].percent.load() / 100.0;
    ++filesEnded_;
}

void ProgressReporter::fileSettled() {
    std::lock_guard lock(mutex_);
    // Shrinking the total, rather than counting the file as ended, keeps skipped files out of the
    // pace from which the time left is worked out.
    totalFiles_ = std::max(0, totalFiles_ - 1);
}

void ProgressReporter::message(const QString& text) {
    // Erasing, writing and drawing happen under a single lock, so the text lands where the block
    // stood and the block reappears below it, with no other thread's output in between.
    std::lock_guard lock(mutex_);
    eraseLocked();
    writeLocked((text + u'\n').toUtf8());
    drawLocked();
}

void ProgressReporter::note(const QString& text) {
    if (style_ == Style::Quiet)
        return;
    message(text);
}

void ProgressReporter::redraw() {
    std::lock_guard lock(mutex_);
    eraseLocked();
    drawLocked();
}

void ProgressReporter::finish() {
    std::lock_guard lock(mutex_);
    eraseLocked();
    // From here drawLocked returns at once, so a late redraw cannot bring the block back. A second
    // call, as from the destructor, finds no drawn lines and writes nothing.
    finished_ = true;
}

QString ProgressReporter::barLine(int width) const {
    // Progress is counted in hundredths of a file: with 10 files, 3 ended and two running at 50
    // and 20 percent, done is 370 of 1000, or 37 percent. Each file weighs the same, whatever its
    // length.
    std::int64_t done = std::int64_t(filesEnded_) * 100;
    for (int i = 0; i < slotCount_; ++i) {
        if (!slots_[i].status.isEmpty())
            done += slots_[i].percent.load(std::memory_order_relaxed);
    }
    // At least one file is assumed, so the divisions below hold when every file was settled
    // without conversion.
    const std::int64_t total = std::max(1, totalFiles_) * std::int64_t(100);
    const int percent = int(std::min<std::int64_t>(100, done * 100 / total));
    QString tail =
        QStringLiteral(" %1%  %2/%3 files").arg(percent, 3).arg(filesEnded_).arg(totalFiles_);
    const QString speed = speedText(done, total);
    if (!speed.isEmpty())
        tail += QStringLiteral("  ") + speed;
    // Leaves room for the two brackets and the free last column: at width 60 with a tail of 20
    // characters, the bar gets 37.
    const int barWidth = std::clamp(width - 1 - int(tail.size()) - 2, 10, 50);
    const int filled = int(std::int64_t(barWidth) * done / total);
    return u'[' + QString(filled, u'#') + QString(barWidth - filled, u'-') + u']' + tail;
}

QString ProgressReporter::speedText(std::int64_t done, std::int64_t total) const {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // The first moments say too little of the pace.
    if (elapsed < 0.5 || done <= 0)
        return {};
    double audio = secondsEnded_;
    for (int i = 0; i < slotCount_; ++i) {
        if (!slots_[i].status.isEmpty())
            audio += slots_[i].seconds * slots_[i].percent.load(std::memory_order_relaxed) / 100.0;
    }
    QStringList parts;
    if (audio > 0)
        parts << QStringLiteral("%1\u00D7 real time").arg(audio / elapsed, 0, 'f', 1);
    // Assumes that the rest goes at the pace so far: 370 of 1000 done after 30 seconds leaves 30 *
    // 630 / 370, shown as 51 seconds.
    const double left = elapsed * double(total - done) / double(done);
    parts << QStringLiteral("%1 left").arg(SecondsToTimeText(int(left + 0.5)));
    return parts.join(QStringLiteral(", "));
}

void ProgressReporter::eraseLocked() {
    // Each line of the block ends in a newline, so the cursor rests just below it and moving up by
    // drawnLines_ reaches its first line. With nothing drawn, no escape codes are sent, which
    // keeps them out of the Lines and Quiet styles.
    if (drawnLines_ == 0)
        return;
    // Back to the block's first line, then clear to the end of the screen.
    writeLocked(QByteArrayLiteral("\x1b[") + QByteArray::number(drawnLines_) +
                QByteArrayLiteral("F\x1b[J"));
    drawnLines_ = 0;
}

void ProgressReporter::drawLocked() {
    if (style_ != Style::Bar || finished_)
        return;
    const int width = terminalWidth();
    QString block = fitted(barLine(width), width) + u'\n';
    int lines = 1;
    for (int i = 0; i < slotCount_; ++i) {
        const Slot& slot = slots_[i];
        if (slot.status.isEmpty())
            continue;
        const QString line = QStringLiteral("  %1 %2%")
                                 .arg(slot.status)
                                 .arg(slot.percent.load(std::memory_order_relaxed), 3);
        block += fitted(line, width) + u'\n';
        ++lines;
    }
    writeLocked(block.toUtf8());
    drawnLines_ = lines;
}

void ProgressReporter::writeLocked(const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}
