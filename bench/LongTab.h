#pragma once
// A long tab on an open song screen, for the benchmarks of what a tick costs: `bars` bars of
// `barSeconds` with four beats each in the practice tracker, and a time map of `syncPoints` points
// spread over them (every other one automatic), each `stretch` times further into the recording.

#include <vector>

#include "app/notation/TabController.h"
#include "app/practice/PracticeTracker.h"
#include "app/song/SongScreen.h"
#include "core/sync/SyncPoint.h"

namespace harmolade::bench {

inline void fillLongTab(SongScreen& screen, int bars, double barSeconds, int syncPoints, double stretch) {
    PracticeTracker& tracker = screen.practice();
    tracker.bars.clear();
    tracker.beats.clear();
    for (int bar = 0; bar < bars; ++bar) {
        const double start = bar * barSeconds;
        tracker.bars.push_back({start, start + barSeconds, bar});
        for (int beat = 0; beat < 4; ++beat) tracker.beats.push_back(start + beat * barSeconds / 4);
    }
    std::vector<SyncPoint> points;
    const double spacing = bars * barSeconds / syncPoints;
    for (int i = 0; i < syncPoints; ++i)
        points.push_back(SyncPoint::make(0.3 + i * spacing * stretch, i * spacing, std::nullopt, i % 2 == 0));
    screen.tab()->setTimeMap(TabTimeMap(points, 0));
}

}  // namespace harmolade::bench
