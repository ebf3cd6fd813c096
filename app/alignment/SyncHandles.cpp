/*
 * Merges the tab's bars and the map's pinned points into one list of handles ascending by tab
 * time, and finds the handle or point belonging to a given time. A pinned point strictly within
 * kOnBar of a bar marks that bar's handle as pinned; otherwise it gets a handle without a bar.
 * userPointAt uses the same reach.
 */
#include "app/alignment/SyncHandles.h"

#include <algorithm>
#include <cmath>

namespace harmolade::syncHandles {

namespace {

// Whether some time of the ascending list lies strictly within `reach` of `time`.
bool anyWithin(const std::vector<double>& ascending, double time, double reach) {
    // The nearest candidates are the first at or above `time` and the one before it.
    const auto above = std::lower_bound(ascending.begin(), ascending.end(), time);
    // Needs an ascending list without NaN, hence sortedFinite. For {1, 2, 4} and time 2.1 the
    // candidates are 4 and 2; an empty list has neither.
    if (above != ascending.end() && std::fabs(*above - time) < reach) return true;
    return above != ascending.begin() && std::fabs(*std::prev(above) - time) < reach;
}

std::vector<double> sortedFinite(std::vector<double> times) {
    // Must come before the sort: a NaN breaks the ordering std::sort relies on.
    std::erase_if(times, [](double t) { return !std::isfinite(t); });
    std::sort(times.begin(), times.end());
    return times;
}

}  // namespace

std::vector<Handle> of(const std::vector<TabBar>& bars, const TabTimeMap& map) {
    std::vector<double> userTimes;
    for (const SyncPoint& point : map.points())
        if (point.isPinned()) userTimes.push_back(point.tabTime);
    // Sorts a copy, because the second loop below walks userTimes again.
    const std::vector<double> userSorted = sortedFinite(userTimes);

    std::vector<double> barTimes;
    barTimes.reserve(bars.size());
    for (const TabBar& bar : bars) barTimes.push_back(bar.tabTime);
    const std::vector<double> barsSorted = sortedFinite(std::move(barTimes));

    std::vector<Handle> handles;
    handles.reserve(bars.size() + userTimes.size());
    for (const TabBar& bar : bars) {
        if (!std::isfinite(bar.tabTime)) continue;
        handles.push_back(Handle{bar.tabTime, bar.bar, anyWithin(userSorted, bar.tabTime, kOnBar)});
    }
    for (double time : userTimes) {
        if (!std::isfinite(time) || anyWithin(barsSorted, time, kOnBar)) continue;
        handles.push_back(Handle{time, std::nullopt, true});
    }
    // Non-finite times were skipped above, so the comparison is a valid ordering.
    std::stable_sort(handles.begin(), handles.end(),
                     [](const Handle& a, const Handle& b) { return a.tabTime < b.tabTime; });
    return handles;
}

std::optional<Handle> selected(const std::vector<Handle>& handles, std::optional<double> selected) {
    if (!selected) return std::nullopt;
    // The first match in list order wins, not the nearest.
    for (const Handle& handle : handles)
        if (std::fabs(handle.tabTime - *selected) < kSelectedWithin) return handle;
    return std::nullopt;
}

std::optional<std::size_t> userPointAt(const TabTimeMap& map, double tabTime) {
    const auto& points = map.points();
    // Skips automatic points; the index is into this map's points().
    for (std::size_t i = 0; i < points.size(); ++i)
        if (points[i].isPinned() && std::fabs(points[i].tabTime - tabTime) < kOnBar) return i;
    return std::nullopt;
}

}  // namespace harmolade::syncHandles
