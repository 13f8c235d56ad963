/*
 * Shares idle workers out as segments: 8 for 3 files gives 2.
 */
#include "core/conversion/engine/conversion_settings.h"

#include <algorithm>

int autoSegments(int freeWorkers, int filesLeft) {
    if (freeWorkers <= 1)
        return 1;
    return std::max(1, freeWorkers / std::max(1, filesLeft));
}
