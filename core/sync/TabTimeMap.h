#pragma once
// The map between recording time and tab time, piecewise linear through the sync points
// (or a plain offset while there are none).

#include <vector>

#include "core/sync/SyncPoint.h"

namespace harmolade {

class TabTimeMap {
public:
    TabTimeMap() = default;
    TabTimeMap(std::vector<SyncPoint> points, double offset);

    const std::vector<SyncPoint>& points() const { return points_; }  // sorted by audio time
    double offset() const { return offset_; }  // tab minus audio, used only without points

    // Called on every display tick: no allocation, one backwards scan.
    double tabTime(double audioTime) const;
    double audioTime(double tabTime) const;

    // Adds a user point, dropping the points it crowds out or contradicts.
    void pin(const SyncPoint& point, double minimumGap);
    // Replaces the automatic points with `automatic`, keeping every pinned point.
    void merging(const std::vector<SyncPoint>& automatic, double minimumGap);

    bool operator==(const TabTimeMap&) const = default;

private:
    double segmentSlope(std::size_t i) const;
    void storeSortedByAudio(std::vector<SyncPoint> points);

    std::vector<SyncPoint> points_;
    double offset_ = 0;
};

}  // namespace harmolade
