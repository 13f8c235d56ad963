/*
 * Holds an ordered list of check periods, filled with five standard entries whose captions can
 * then be replaced from a text table. Lookups scan the list by caption or by day count.
 */
#include "update/check_periods.h"

#include <algorithm>

namespace update {

namespace {
constexpr int kFirstCaptionKey = 1081;
constexpr int kCaptionKeys = 5;
} // namespace

TCheckPeriodShow TCheckPeriodShow::standardPeriods() {
    TCheckPeriodShow periods;
    periods.add(1, QStringLiteral("Every day"));
    periods.add(3, QStringLiteral("Every 3 days"));
    periods.add(7, QStringLiteral("Every week"));
    periods.add(14, QStringLiteral("Every 2 weeks"));
    periods.add(30, QStringLiteral("Every month"));
    return periods;
}

void TCheckPeriodShow::add(int daysCount, const QString& caption) {
    items_.append({daysCount, caption});
}

void TCheckPeriodShow::setCaption(int index, const QString& caption) {
    if (index >= 0 && index < count())
        items_[index].Caption = caption;
}

// The result points into the list, so it must not be kept across a later add() or clear().
const TSingleCheckPeriodShow* TCheckPeriodShow::findByCaption(const QString& caption) const {
    const auto found = std::find_if(items_.begin(), items_.end(),
                                    [&](const auto& period) { return period.Caption == caption; });
    return found == items_.end() ? nullptr : &*found;
}

bool TCheckPeriodShow::hasDaysCount(int days) const {
    return std::any_of(items_.begin(), items_.end(),
                       [days](const auto& period) { return period.DaysCount == days; });
}

// Position alone ties a caption to its key: 1081 + 2 = 1083 goes to the third entry, whatever its
// day count. In a shorter list setCaption() ignores the surplus positions.
void TCheckPeriodShow::applyTexts(const std::function<QString(int key)>& text) {
    for (int index = 0; index < kCaptionKeys; ++index) {
        const QString caption = text(kFirstCaptionKey + index);
        if (!caption.isEmpty())
            setCaption(index, caption);
    }
}

} // namespace update
