#pragma once
// The handles the sync editor shows: one per bar start of the tab, pinned where a user sync point
// lies on it, and one for each user sync point that lies on no bar start. Derived afresh from the bars
// and the current map whenever they are needed, so a newly committed map shows at once.

#include <optional>
#include <vector>

#include "app/alignment/Handle.h"
#include "core/sync/TabTimeMap.h"

namespace harmolade {

// Where a bar of the tab starts, in tab seconds, and its zero-based index.
struct TabBar {
    double tabTime = 0;
    int bar = 0;

    friend bool operator==(const TabBar&, const TabBar&) = default;
};

namespace syncHandles {

// A user sync point this close to a bar's start (tab seconds, exclusive) stands on that bar.
inline constexpr double kOnBar = 0.02;
// A handle this close to the selected tab time (exclusive) is the selected one.
inline constexpr double kSelectedWithin = 0.001;

// Bar handles in bar order, then the user points on no bar, all sorted by tab time (a stable sort,
// so equal times keep that order).
std::vector<Handle> of(const std::vector<TabBar>& bars, const TabTimeMap& map);

// The handle that lies within kSelectedWithin of `selected`, the first of them in list order.
std::optional<Handle> selected(const std::vector<Handle>& handles, std::optional<double> selected);

// The first user sync point within kOnBar of a tab time, as an index into the map's points.
std::optional<std::size_t> userPointAt(const TabTimeMap& map, double tabTime);

}  // namespace syncHandles
}  // namespace harmolade
