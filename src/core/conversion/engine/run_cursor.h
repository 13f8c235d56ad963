#pragma once

// Where a run stands in the input list while the list may change under it: rows removed
// (Clear List, Del) or added during the run move the cursor with them, so the run neither
// skips an entry nor converts one twice, and knows when the entry it works on has gone.

#include <QObject>

class QAbstractItemModel;

class RunCursor : public QObject {
    Q_OBJECT
public:
    explicit RunCursor(QAbstractItemModel& list);

    // Moves to the next row; false when there is none.
    bool next();
    // The row of the entry visited, or -1 once it has been removed.
    int row() const { return removed_ ? -1 : row_; }
    // The rows after the visited one, which next() has yet to reach.
    int rowsAhead() const;

private:
    void rowsRemoved(int first, int last);
    void rowsInserted(int first, int last);
    void reset();

    QAbstractItemModel& list_;
    int row_ = -1; // the visited row, or the row before the next one once it was removed
    bool removed_ = false;
};
