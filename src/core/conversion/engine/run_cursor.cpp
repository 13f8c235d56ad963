/*
 * Tracks one row index through a list model, stepping it with next() and shifting it from the
 * model's own signals when rows come or go.
 */
#include "core/conversion/engine/run_cursor.h"

#include <QAbstractItemModel>

#include <algorithm>

RunCursor::RunCursor(QAbstractItemModel& list) : list_(list) {
    connect(&list, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) { rowsRemoved(first, last); });
    connect(&list, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { rowsInserted(first, last); });
    connect(&list, &QAbstractItemModel::modelReset, this, &RunCursor::reset);
}

bool RunCursor::next() {
    ++row_;
    removed_ = false;
    return row_ < list_.rowCount();
}

int RunCursor::rowsAhead() const {
    return std::max(0, list_.rowCount() - row_ - 1);
}

void RunCursor::rowsRemoved(int first, int last) {
    if (row_ < first)
        return;
    if (row_ > last) {
        row_ -= last - first + 1;
        return;
    }
    // The visited entry went: the next one is the first after the removed rows.
    removed_ = true;
    // With row 5 visited and rows 4 to 6 removed, row_ becomes 3, so next() moves to row 4, which
    // was row 7 before.
    row_ = first - 1;
}

void RunCursor::rowsInserted(int first, int last) {
    if (first <= row_)
        row_ += last - first + 1;
}

void RunCursor::reset() {
    // No entry counts as visited after a reset, and next() begins again at row 0.
    removed_ = true;
    row_ = -1;
}
