// The library re-reads every song folder on every save and removal: how long that takes for a
// library of 1,000 songs with practice work in them.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>

#include "app/shell/SongLibrary.h"
#include "shared/Song.h"
#include "shared/StaleFiles.h"

namespace {

using namespace harmolade;
namespace fs = std::filesystem;

// Times loading, sweeping and saving against a song library on disk. Each benchmark builds its own
// GeneratedLibrary before its timed loop, so files added or songs saved by one are not seen by
// another. The library object reads the folders that were written for it, and the benchmarks then
// work through its song list and its root folder, which is deleted when the benchmark function
// ends.
constexpr int kSongs = 1000;

Song generatedSong(int index) {
    Song song;
    song.id = Uuid::random();
    // 7919 shares no factor with 1000, so the thousand titles are all different but out of order:
    // index 1 gives 919 and index 2 gives 838.
    song.title = "Song number " + std::to_string(index * 7919 % kSongs);
    song.artist = "Band " + std::to_string(index % 37);
    song.album = "Album";
    song.audioFileName = "original.mp3";
    song.tabFileName = "tab.gp";
    song.stemsReady = true;
    song.tabOffset = 0.25;
    song.addedAt = Date{700000000.0 + index};
    song.offsetSource = Song::OffsetSource::manual;
    // The list has to exist before the loop pushes into it through the arrow; the set of played
    // bars below is prepared the same way.
    song.syncPoints = std::vector<SyncPoint>{};
    for (int i = 0; i < 24; ++i) song.syncPoints->push_back(SyncPoint::make(i * 4.0, i * 4.1, i * 2, i % 2 == 0));
    song.playedBars = std::set<std::int64_t>{};
    for (int bar = 1; bar <= 60; ++bar) song.playedBars->insert(bar);
    song.barCount = 96;
    song.visibleTracks = std::vector<int>{0, 1};
    return song;
}

// A generated library in a fresh folder under the system temporary folder, removed afterwards.
class GeneratedLibrary {
public:
    GeneratedLibrary() {
        std::string pattern = (fs::temp_directory_path() / "harmolade-bench-XXXXXX").string();
        // mkdtemp replaces the X characters in place with a unique ending, so the string must be
        // writable, and it holds the real folder name afterwards.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
        root_ = pattern;
        for (int i = 0; i < kSongs; ++i) {
            const Song song = generatedSong(i);
            fs::create_directories(root_ / song.id.toString());
            // The temporary stream closes at the end of the statement, so each song.json is on
            // disk before the library is opened below.
            std::ofstream(root_ / song.id.toString() / "song.json") << *encodeSong(song);
        }
        // Opened last, once all the songs are written: the benchmarks use songs() straight away,
        // without calling load() first.
        library_ = std::make_unique<SongLibrary>(root_);
    }
    ~GeneratedLibrary() {
        // The library goes before its folder does. The removal takes an error code because an
        // exception must not leave a destructor.
        library_.reset();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    SongLibrary& library() { return *library_; }

private:
    fs::path root_;
    std::unique_ptr<SongLibrary> library_;
};

void BM_LoadLibraryOf1000Songs(benchmark::State& state) {
    GeneratedLibrary generated;
    for (auto _ : state) {
        generated.library().load();
        benchmark::DoNotOptimize(generated.library().songs().data());
    }
    state.counters["songs"] = static_cast<double>(generated.library().songs().size());
}
BENCHMARK(BM_LoadLibraryOf1000Songs)->Unit(benchmark::kMillisecond);

// The sweep of leftovers that opening the library runs first: each song folder (with a recording,
// a tab and six stems) listed, nothing to remove.
void BM_SweepLibraryOf1000Songs(benchmark::State& state) {
    GeneratedLibrary generated;
    for (const auto& song : generated.library().songs()) {
        const fs::path folder = generated.library().folder(song.id);
        // The two names match audioFileName and tabFileName in generatedSong, so these files
        // belong to the song and are not leftovers.
        std::ofstream(folder / "original.mp3") << "audio";
        std::ofstream(folder / "tab.gp") << "tab";
        fs::create_directories(folder / "stems");
        for (const char* stem : {"vocals", "guitar", "bass", "drums", "piano", "other"})
            std::ofstream(folder / "stems" / (std::string(stem) + ".caf")) << "stem";
    }
    // Summed over all rounds, so a single wrong removal in any of them fails the benchmark.
    std::size_t removed = 0;
    for (auto _ : state) removed += stale::sweepSongsRoot(generated.library().root());
    if (removed != 0) state.SkipWithError("the sweep removed a file of a song");
}
BENCHMARK(BM_SweepLibraryOf1000Songs)->Unit(benchmark::kMillisecond);

// The same with a leftover in every song folder, made afresh each round, so each is removed.
void BM_SweepLibraryOf1000SongsWithLeftovers(benchmark::State& state) {
    GeneratedLibrary generated;
    for (auto _ : state) {
        // Making the thousand leftovers is kept out of the timing; only the sweep is measured.
        state.PauseTiming();
        for (const auto& song : generated.library().songs()) {
            const fs::path leftover = generated.library().folder(song.id) / (".song.json.tmp-" + Uuid::random().toString());
            std::ofstream(leftover) << "{}";
            // The age is set after the stream has closed, since writing would renew it. An hour
            // back, the file no longer looks like one just written.
            fs::last_write_time(leftover, fs::file_time_type::clock::now() - std::chrono::hours(1));
        }
        state.ResumeTiming();
        // Exactly one removal per song is expected, so a sweep that took anything more would fail
        // here too.
        if (stale::sweepSongsRoot(generated.library().root()) != kSongs) state.SkipWithError("a leftover stayed");
    }
}
BENCHMARK(BM_SweepLibraryOf1000SongsWithLeftovers)->Unit(benchmark::kMillisecond);

void BM_SaveOneSongIn1000(benchmark::State& state) {
    GeneratedLibrary generated;
    // A copy, not a reference into the list, because saving makes the library read its songs
    // again.
    Song song = generated.library().songs()[kSongs / 2];
    for (auto _ : state) {
        // Changing the offset each round gives every save new content to write.
        song.tabOffset += 0.01;
        if (!generated.library().save(song).ok()) state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SaveOneSongIn1000)->Unit(benchmark::kMillisecond);

}  // namespace
