#pragma once
// The tab alignment work the song screen's sync runs: the snap of a tapped note, the automatic fill of
// sync points and the automatic line-up. Each answers through a future that finishes on the main
// thread; tests hand in futures of their own.

#include <functional>
#include <optional>
#include <vector>

#include <QFuture>

#include "core/alignment/PartGroups.h"
#include "core/alignment/SyncSnapper.h"
#include "core/alignment/TabAligner.h"
#include "core/sync/SyncPoint.h"
#include "core/sync/TabTimeMap.h"

namespace harmolade {

struct SongAlignment {
    using Points = std::optional<std::vector<SyncPoint>>;

    // The onset heard at a tapped time: `stems` once they are ready, else none; `rate` the playback rate.
    std::function<QFuture<SyncSnapper::Snap>(const std::optional<StemFiles>& stems, double time, float rate)> snap;
    // The automatic points for a map, from the tab's beats and onsets and the stems.
    std::function<QFuture<Points>(const TabTimeMap& map, std::vector<double> tabBeats, PartOnsets onsets,
                                  StemFiles stems)>
        fill;
    // The tab's overall offset against the stems; run off the main thread.
    std::function<QFuture<std::optional<TabAligner::Result>>(StemFiles stems, PartOnsets onsets)> lineUp;

    // The application's: the fill keeps its analysis in one cache that every copy of this shares.
    static SongAlignment real();
};

}  // namespace harmolade
