#pragma once

#include "core/list/output_path.h"

#include <QString>
#include <QStringList>

#include <vector>

// The files of a batch in the order given, with their destinations, and the order in which
// they may run side by side.
struct BatchPlan {
    struct Item {
        QString source;
        QString destination;
    };
    std::vector<Item> items;
    // Item indexes grouped by destination, each group in input order, groups ordered by their
    // first item. A group runs on one job from first to last, so a destination is never written
    // by two jobs at once and its last input's output is the one that stays.
    std::vector<std::vector<int>> groups;
};

BatchPlan MakeBatchPlan(const QStringList& sources, OutputFormat format, const QString& outputDir);
