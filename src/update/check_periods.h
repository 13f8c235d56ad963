#pragma once

// The check periods offered in the check dialog: a day count and its caption, in order.

#include <QList>
#include <QString>

#include <functional>

namespace update {

struct TSingleCheckPeriodShow {
    int DaysCount = 0;
    QString Caption;
    bool operator==(const TSingleCheckPeriodShow&) const = default;
};

class TCheckPeriodShow {
public:
    // Every day, every 3 days, every week, every 2 weeks, every month.
    static TCheckPeriodShow standardPeriods();

    const QList<TSingleCheckPeriodShow>& items() const { return items_; }
    int count() const { return int(items_.size()); }
    const TSingleCheckPeriodShow& item(int index) const { return items_[index]; }

    void add(int daysCount, const QString& caption);
    void setCaption(int index, const QString& caption);
    void clear() { items_.clear(); }

    // The first period whose caption equals the text exactly (case included); none otherwise.
    const TSingleCheckPeriodShow* findByCaption(const QString& caption) const;
    bool hasDaysCount(int days) const;

    // Replaces the five captions by position from the text table (keys 1081 to 1085); empty
    // entries leave a caption as it is.
    void applyTexts(const std::function<QString(int key)>& text);

private:
    QList<TSingleCheckPeriodShow> items_;
};

} // namespace update
