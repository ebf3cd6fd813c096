// The practice tracker's tick on a long tab: the usual tick inside the bar being played, and a tick
// that lands in another bar (a seek), which searches the bars. One display frame is 16.7 ms.

#include <vector>

#include <benchmark/benchmark.h>

#include "app/practice/PracticeTracker.h"

namespace {

using namespace harmolade;

constexpr int kBars = 2000;
constexpr double kBarLength = 2.0;

PracticeTracker trackerOnLongTab() {
    PracticeTracker tracker;
    for (int i = 0; i < kBars; ++i) tracker.bars.push_back({i * kBarLength, (i + 1) * kBarLength, i});
    return tracker;
}

void BM_TickInsideOneBar(benchmark::State& state) {
    PracticeTracker tracker = trackerOnLongTab();
    const double barStart = 1000 * kBarLength;
    long i = 0;
    for (auto _ : state) {
        // Creeps through the first half of one bar; restarting at its start is one step back.
        const double t = barStart + static_cast<double>(i++ % 1000) * 0.001;
        tracker.update(false, t, t, 1.0F, kBars * kBarLength);
    }
    benchmark::DoNotOptimize(tracker.current);
}
BENCHMARK(BM_TickInsideOneBar);

void BM_TickIntoAnotherBar(benchmark::State& state) {
    PracticeTracker tracker = trackerOnLongTab();
    long i = 0;
    for (auto _ : state) {
        // Every tick lands 0.5 s into a bar 617 bars further on (wrapping), so the bar is searched.
        const double t = static_cast<double>((i++ * 617) % kBars) * kBarLength + 0.5;
        tracker.update(false, t, t, 1.0F, kBars * kBarLength);
    }
    benchmark::DoNotOptimize(tracker.current);
}
BENCHMARK(BM_TickIntoAnotherBar);

}  // namespace
