// Record hot paths: mapping recording time to tab time on every display tick, and reading song.json.

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/sync/TabTimeMap.h"
#include "shared/Song.h"

namespace {
// Times tab-time lookups and the decoding of song records, and counts heap allocations by
// replacing the global operator new. The counter covers the whole process, so the lookup benchmark
// reports the difference between two readings around its loop. Decoding pays for the same
// increment but does not report it.
std::atomic<long> gAllocations{0};
}

void* operator new(std::size_t size) {
    // Relaxed order is enough, since only the total matters and no other data depends on it.
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like exhaustion here, so a zero size asks for
    // one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace harmolade;

TabTimeMap mapWithPoints(int count) {
    std::vector<SyncPoint> points;
    for (int i = 0; i < count; ++i) points.push_back(SyncPoint::make(i * 1.5, i * 1.4 + 0.2, i, i % 3 == 0));
    return TabTimeMap(points, 0.0);
}

void BM_TabTimeOn200PointMap(benchmark::State& state) {
    const TabTimeMap map = mapWithPoints(200);
    double audio = 0;
    // Read once the map exists, so building it is not counted.
    const long before = gAllocations.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.tabTime(audio));
        audio += 0.0166;
        // The points' first values end at 199 * 1.5 = 298.5, so the last ticks before the wrap lie
        // past that value.
        if (audio > 300) audio = 0;
    }
    state.counters["allocations"] = static_cast<double>(gAllocations.load() - before);
}
BENCHMARK(BM_TabTimeOn200PointMap);

std::string typicalSongJson(int i) {
    Song s;
    s.id = Uuid::random();
    s.title = "Song number " + std::to_string(i);
    s.audioFileName = "original.mp3";
    s.tabFileName = "tab.gp5";
    s.stemsReady = true;
    s.tabOffset = 0.35;
    s.artist = "Some Band";
    s.album = "An Album";
    s.genre = "Rock";
    s.year = "1994";
    s.artworkURL = "https://example.org/artwork/" + std::to_string(i) + ".jpg";
    s.addedAt = Date{780000000.0 + i};
    s.lastPlayedAt = Date{790000000.0 + i};
    s.offsetSource = Song::OffsetSource::automatic;
    s.syncPoints = mapWithPoints(24).points();
    // The set must be there before the loop below inserts through it.
    s.playedBars = std::set<std::int64_t>{};
    for (int b = 0; b < 40; ++b) s.playedBars->insert(b);
    s.barCount = 96;
    s.chordFixes = std::vector<ChordFix>{{10, 12, "A:min"}, {30, 31, "G:maj"}};
    s.lastView = SongContentMode::tab;
    return *encodeSong(s);
}

void BM_Decode1000SongRecords(benchmark::State& state) {
    // Encoded ahead of the loop, so only decoding is timed.
    std::vector<std::string> texts;
    for (int i = 0; i < 1000; ++i) texts.push_back(typicalSongJson(i));
    for (auto _ : state) {
        for (const auto& text : texts) benchmark::DoNotOptimize(decodeSong(text));
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Decode1000SongRecords)->Unit(benchmark::kMillisecond);

}  // namespace
