#pragma once

#include "core/list/destinations.h"

#include <QString>
#include <QStringList>

#include <vector>

// The files of a batch in the order given, with their destinations, and the order in which
// they may run side by side.
struct BatchPlan {
    struct Item {
        QString source;
        Destination destination; // its path, or why it is skipped or fails; its warnings
    };
    std::vector<Item> items;
    // The items to convert, each a group of its own, in input order. No two items share a
    // destination (a later one is numbered), so any two may run at once on different jobs;
    // skipped and failed items are in no group and never reach the engine.
    std::vector<std::vector<int>> groups;
    // Files of the run's own output tree found in a folder being converted: left out, with
    // why, and in no item.
    QStringList leftOut;
};

// Assigns each source its destination in the order given (RunDestinations), reading the tags
// a name pattern needs; makes the folders on the way to each destination to be written (an
// item whose folder cannot be made fails with the reason) and copies folder pictures when
// asked. Only metadata is read: a skipped item's audio is never opened.
BatchPlan MakeBatchPlan(const std::vector<DestinationSource>& sources,
                        const DestinationOptions& options);
