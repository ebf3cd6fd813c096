#pragma once
// The sync point a tapped note just set, open for adjustment: the point, the note onsets heard around
// it (recording seconds) and the time map before it, which undoing the adjustment brings back.

#include <vector>

#include "core/sync/SyncPoint.h"
#include "core/sync/TabTimeMap.h"

namespace harmolade {

struct SyncAdjustment {
    SyncPoint point;
    std::vector<double> onsets;
    TabTimeMap mapBefore;
    bool operator==(const SyncAdjustment&) const = default;
};

}  // namespace harmolade
