/*
 * Copies a time map into a song's stored fields, and clears the fields that hold work tied to one
 * recording.
 */
#include <algorithm>

#include "shared/Song.h"

namespace harmolade {

void Song::setTimeMap(const TabTimeMap& map) {
    const auto& points = map.points();
    syncPoints = points.empty() ? std::nullopt : std::optional<std::vector<SyncPoint>>(points);
    tabOffset = map.offset();
    const bool userPoint = std::any_of(points.begin(), points.end(), [](const SyncPoint& p) { return p.isPinned(); });
    // An unset source also differs from automatic, so it becomes manual; only an automatic song
    // without a pinned point keeps its source.
    if (userPoint || offsetSource != OffsetSource::automatic) offsetSource = OffsetSource::manual;
}

void Song::forgetWorkOnTheRecording() {
    offsetSource.reset();
    syncPoints.reset();
    tabOffset = 0;
    chordFixes.reset();
    wordFixes.reset();
    wordsRemoved.reset();
}

}  // namespace harmolade
