/*
 * Maps recording time to tab time and back along straight pieces between sync points, and edits
 * the set of points. The points are kept sorted by audio time, which both lookups build on, so
 * each edit ends by storing its list through the same sort. Slopes are held between 0.5 and 2.
 */
#include "core/sync/TabTimeMap.h"

#include <algorithm>
#include <cmath>

namespace harmolade {

namespace {

constexpr double kMinimumStep = 1e-6;
constexpr double kMinimumSlope = 0.5;
constexpr double kMaximumSlope = 2.0;

// A tiny, zero or negative audio step is replaced by 1e-6, so nothing divides by 0: a tab step of
// 1 at the same audio time gives 1,000,000, which segmentSlope clamps to 2.
double rawSlope(double dA, double dT) { return dA > kMinimumStep ? dT / dA : dT / kMinimumStep; }

// NaN counts as outside.
bool slopeWithinBounds(double slope) { return slope >= kMinimumSlope && slope <= kMaximumSlope; }

// The points must be apart on both time lines; being close on one is enough to fail.
bool fartherThanGap(const SyncPoint& a, const SyncPoint& b, double gap) {
    return std::fabs(a.audioTime - b.audioTime) > gap && std::fabs(a.tabTime - b.tabTime) > gap;
}

}  // namespace

TabTimeMap::TabTimeMap(std::vector<SyncPoint> points, double offset) : offset_(offset) {
    storeSortedByAudio(std::move(points));
}

void TabTimeMap::storeSortedByAudio(std::vector<SyncPoint> points) {
    std::stable_sort(points.begin(), points.end(),
                     [](const SyncPoint& a, const SyncPoint& b) { return a.audioTime < b.audioTime; });
    points_ = std::move(points);
}

// Needs a point after i. The clamp keeps the result above 0, so audioTime can divide by it.
double TabTimeMap::segmentSlope(std::size_t i) const {
    const SyncPoint& a = points_[i];
    const SyncPoint& b = points_[i + 1];
    return std::clamp(rawSlope(b.audioTime - a.audioTime, b.tabTime - a.tabTime), kMinimumSlope, kMaximumSlope);
}

// Points (0, 0) and (10, 12) give slope 1.2, so audio 5 maps to 6. Times outside the points
// continue the first or last piece: audio 20 maps to 24. The offset counts only while there are no
// points.
double TabTimeMap::tabTime(double audio) const {
    const std::size_t n = points_.size();
    if (n == 0) return audio + offset_;
    if (n == 1) return audio + (points_[0].tabTime - points_[0].audioTime);
    std::size_t k = n - 1;
    while (k > 0 && points_[k].audioTime > audio) --k;
    const std::size_t i = std::min(k, n - 2);
    return points_[i].tabTime + (audio - points_[i].audioTime) * segmentSlope(i);
}

double TabTimeMap::audioTime(double tab) const {
    const std::size_t n = points_.size();
    if (n == 0) return tab - offset_;
    if (n == 1) return tab - (points_[0].tabTime - points_[0].audioTime);
    std::size_t k = n - 1;
    while (k > 0 && points_[k].tabTime > tab) --k;
    const std::size_t i = std::min(k, n - 2);
    return points_[i].audioTime + (tab - points_[i].tabTime) / segmentSlope(i);
}

// The new point wins: a point too close to it, or joined to it by too steep or too flat a line, is
// dropped even if the user set it. Pinning (10, 10) removes (8, 4), whose slope is 3.
void TabTimeMap::pin(const SyncPoint& point, double minimumGap) {
    std::vector<SyncPoint> kept;
    kept.reserve(points_.size() + 1);
    for (const auto& q : points_) {
        if (!fartherThanGap(q, point, minimumGap)) continue;
        // No step guard here: a point at the same audio time gives ±inf or NaN and goes.
        const double slope = (point.tabTime - q.tabTime) / (point.audioTime - q.audioTime);
        if (!slopeWithinBounds(slope)) continue;
        kept.push_back(q);
    }
    kept.push_back(point);
    storeSortedByAudio(std::move(kept));
}

void TabTimeMap::merging(const std::vector<SyncPoint>& automatic, double minimumGap) {
    std::vector<SyncPoint> list = pinned(points_);
    const std::size_t pinnedCount = list.size();
    for (const auto& a : automatic) {
        bool clear = true;
        // Compares with the pinned points only; automatic points are not tested for distance from
        // each other.
        for (std::size_t j = 0; j < pinnedCount && clear; ++j) clear = fartherThanGap(list[j], a, minimumGap);
        if (clear) list.push_back(a);
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const SyncPoint& a, const SyncPoint& b) { return a.tabTime < b.tabTime; });

    std::size_t i = 1;
    while (i < list.size()) {
        const SyncPoint& prev = list[i - 1];
        const SyncPoint& cur = list[i];
        const double dA = cur.audioTime - prev.audioTime;
        const bool good = prev.audioTime < cur.audioTime && slopeWithinBounds(rawSlope(dA, cur.tabTime - prev.tabTime));
        if (good) {
            ++i;
        } else if (cur.isAutomatic()) {
            // i stays, so the point that moves up is compared with the same predecessor.
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (prev.isAutomatic()) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i - 1));
            // Steps back because the current point now has a new predecessor to be checked
            // against.
            i = std::max<std::size_t>(i - 1, 1);
        } else {
            // Two user points stay even if they conflict.
            ++i;
        }
    }
    storeSortedByAudio(std::move(list));
}

}  // namespace harmolade
