// One sync change as the song screen applies it, against the 33 ms between the key repeats of the
// sync editor's held arrow: the map installed in the notation controller, the page's cursor moved,
// and the song's record changed and saved in a library of 500 songs (the library writes song.json
// and reads every song folder again).

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include "app/notation/TabController.h"
#include "app/shell/SongLibrary.h"
#include "app/song/SongScreen.h"
#include "shared/Song.h"
#include "tests/app/notation/FakePageHost.h"

namespace {

using namespace harmolade;
namespace fs = std::filesystem;

constexpr int kSongs = 500;

// A song in practice: 40 sync points, a tab, stems.
Song songInPractice(int index) {
    Song song;
    song.id = Uuid::random();
    song.title = "Song " + std::to_string(index);
    song.artist = "Band " + std::to_string(index % 41);
    song.audioFileName = "original.mp3";
    song.tabFileName = "tab.gp";
    song.stemsReady = true;
    song.offsetSource = Song::OffsetSource::manual;
    song.syncPoints = std::vector<SyncPoint>{};
    for (int i = 0; i < 40; ++i) song.syncPoints->push_back(SyncPoint::make(i * 5.0, i * 5.2, i * 2, i % 4 != 0));
    song.barCount = 120;
    return song;
}

void BM_ApplyTimeMapIn500Songs(benchmark::State& state) {
    std::string pattern = (fs::temp_directory_path() / "harmolade-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    const fs::path root = pattern;
    Uuid id;
    for (int i = 0; i < kSongs; ++i) {
        const Song song = songInPractice(i);
        if (i == kSongs / 2) id = song.id;
        fs::create_directories(root / song.id.toString());
        std::ofstream(root / song.id.toString() / "song.json") << *encodeSong(song);
    }
    {
        SongLibrary library(root);
        auto host = std::make_unique<test::FakePageHost>();
        test::FakePageHost* page = host.get();
        TabController tab(std::move(host));
        page->post(R"({"type":"ready"})");
        const Song& song = *std::find_if(library.songs().begin(), library.songs().end(),
                                         [&](const Song& s) { return s.id == id; });
        TabTimeMap map(*song.syncPoints, song.tabOffset);
        double nudge = 0;
        for (auto _ : state) {
            nudge = nudge > 0 ? -0.01 : 0.01;
            map.pin(SyncPoint::make(100 + nudge, 104), 0.2);
            tab.setTimeMap(map);
            tab.setTime(42);
            if (!SongScreen::updateLibrarySong(library, id, [&map](Song& s) { s.setTimeMap(map); }))
                state.SkipWithError("save failed");
        }
        page->runs.clear();
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
}
BENCHMARK(BM_ApplyTimeMapIn500Songs)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
