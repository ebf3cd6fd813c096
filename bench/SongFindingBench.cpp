// The music library and music folder searches at scale. Run by hand:
//   build/bench/bench_song_finding
// The library: a generated 50,000-entry Rhythmbox library file, read whole (a search waits at most
// 2 s for that read) and filtered. The folder: 5,000 tagged FLAC files (copies of a few that ffmpeg
// makes), walked with an empty tag cache and again with the cache the first walk filled.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/WorkFolder.h"
#include "shared/finding/MusicAppSearch.h"
#include "shared/finding/RhythmboxLibraryFile.h"
#include "shared/finding/SpotlightAudioSearch.h"
#include "tests/support/RunProgram.h"

namespace {

namespace fs = std::filesystem;
using namespace harmolade;

// Times a library file read and filtered in memory, and a folder of tagged audio files searched on
// disk. Each data set is generated by a function-local static on its first use and shared by the
// benchmarks after that, so whichever benchmark runs first triggers the work. The three folder
// benchmarks share walk() and differ in the time limit and in whether the tag cache they hand it
// is new or already filled.
constexpr int kEntries = 50000;
constexpr int kFiles = 5000;
// The 5,000 files are copies of these ten, so ffmpeg runs ten times and not once per file.
constexpr int kDistinctFiles = 10;

const QString& libraryFile() {
    static const QString path = [] {
        const fs::path file = bench::workFolder() / "rhythmdb.xml";
        std::ofstream out(file);
        out << "<?xml version=\"1.0\" standalone=\"yes\"?>\n<rhythmdb version=\"2.0\">\n";
        for (int i = 0; i < kEntries; ++i) {
            // The remainders spread the songs over 997 artists and 4,999 albums. Entry 1000 gets
            // Artist 3, Album 1000, track 5 and a duration of 220. Every third entry has a
            // last-played time of 0.
            out << "  <entry type=\"song\">\n"
                << "    <title>Song Number " << i << "</title>\n"
                << "    <genre>Rock</genre>\n"
                << "    <artist>Artist " << i % 997 << "</artist>\n"
                << "    <album>Album " << i % 4999 << "</album>\n"
                << "    <track-number>" << i % 12 + 1 << "</track-number>\n"
                << "    <duration>" << 120 + i % 300 << "</duration>\n"
                << "    <file-size>" << 4000000 + i << "</file-size>\n"
                << "    <location>file:///home/user/Music/Artist%20" << i % 997 << "/Song%20Number%20" << i
                << ".mp3</location>\n"
                << "    <mtime>1600000000</mtime>\n    <first-seen>1600000000</first-seen>\n"
                << "    <play-count>" << i % 7 << "</play-count>\n"
                << "    <last-played>" << (i % 3 ? 1700000000 + i : 0) << "</last-played>\n"
                << "    <rating>" << i % 6 << "</rating>\n"
                << "    <media-type>audio/mpeg</media-type>\n"
                << "  </entry>\n";
        }
        out << "</rhythmdb>\n";
        // The stream closes as the lambda returns, so the file is complete before a caller can
        // open it.
        return QString::fromStdString(file.string());
    }();
    return path;
}

void BM_ReadLibrary(benchmark::State& state) {
    // Asking for the path here generates the file before the timed loop starts.
    const RhythmboxLibraryFile file(libraryFile());
    for (auto _ : state) {
        const MusicLibraryContents contents = file.read();
        // A read that stops early would look fast, so a count other than 50,000 marks the
        // benchmark as failed.
        if (contents.songs.size() != kEntries) state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(contents);
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(libraryFile().toStdString()));
}
BENCHMARK(BM_ReadLibrary)->Unit(benchmark::kMillisecond);

void BM_FilterLibrary(benchmark::State& state) {
    const MusicLibraryContents contents = RhythmboxLibraryFile(libraryFile()).read();
    for (auto _ : state) {
        // Apart from case, eleven generated titles contain this text: Song Number 4999 and 49990
        // to 49999.
        const std::vector<FoundSong> few = MusicAppSearch::matches(contents.songs, "number 4999");  // some hits
        const std::vector<FoundSong> none = MusicAppSearch::matches(contents.songs, "nothing here");  // all scanned
        benchmark::DoNotOptimize(few);
        benchmark::DoNotOptimize(none);
    }
}
BENCHMARK(BM_FilterLibrary)->Unit(benchmark::kMillisecond);

const fs::path& musicFolder() {
    static const fs::path folder = [] {
        const fs::path sources = bench::workFolder() / "sources";
        const fs::path music = bench::workFolder() / "Music";
        fs::create_directories(sources);
        for (int i = 0; i < kDistinctFiles; ++i) {
            const fs::path file = sources / ("tagged" + std::to_string(i) + ".flac");
            // Each source is silence with its own title, artist and length, from 40 to 49 s; the
            // album is the same for all ten.
            test::runProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "anullsrc=r=44100:cl=stereo",
                              "-t", std::to_string(40 + i), "-metadata", "title=Tune " + std::to_string(i), "-metadata",
                              "artist=Band " + std::to_string(i), "-metadata", "album=Record", "-c:a", "flac",
                              file.string()});
        }
        // 50 artists' folders of 100 files each.
        for (int i = 0; i < kFiles; ++i) {
            // Integer division groups the files: number 250 goes to Artist 2 with 200 to 299. Its
            // tags come from source 0 and name Band 0, so folder names and tags do not agree.
            const fs::path artist = music / ("Artist " + std::to_string(i / 100));
            fs::create_directories(artist);
            // The copy throws if the source is absent or the target already exists, so the Music
            // folder must not hold these tracks beforehand.
            fs::copy_file(sources / ("tagged" + std::to_string(i % kDistinctFiles) + ".flac"),
                          artist / ("Track " + std::to_string(i) + ".flac"));
        }
        return music;
    }();
    return folder;
}

// A text no file matches, so the walk covers every file (unless the time limit ends it).
void walk(benchmark::State& state, const std::shared_ptr<AudioTagCache>& tags, std::chrono::milliseconds limit) {
    SpotlightAudioSearch::Setup setup;
    setup.musicFolder = musicFolder();
    setup.tags = tags;
    setup.timeLimit = limit;
    // The search object is new on each call, so the tag cache is what the caller can carry from
    // one walk to the next.
    const SpotlightAudioSearch files(bench::workFolder() / "Songs", setup);
    const auto answer = files.find("nothing here", {}).result();
    benchmark::DoNotOptimize(answer);
    // Read after the answer is in, so it shows how much the cache holds once the search is over,
    // including what earlier walks put there.
    state.counters["tagsRead"] = static_cast<double>(tags->size());
}

void BM_WalkFirstSearch(benchmark::State& state) {
    // Builds the folder outside the loop; otherwise walk() would do it inside the first timed
    // round.
    musicFolder();
    for (auto _ : state) {
        // A new cache for each round keeps the second round from profiting from the tags read in
        // the first.
        auto tags = std::make_shared<AudioTagCache>();
        walk(state, tags, std::chrono::minutes(5));
    }
}
BENCHMARK(BM_WalkFirstSearch)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_WalkFirstSearchWithinTheLimit(benchmark::State& state) {
    musicFolder();
    for (auto _ : state) {
        auto tags = std::make_shared<AudioTagCache>();
        // With the search's own default limit the walk may end early, and tagsRead then shows how
        // far it got.
        walk(state, tags, SpotlightAudioSearch::defaultTimeLimit);
    }
}
BENCHMARK(BM_WalkFirstSearchWithinTheLimit)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_WalkSecondSearch(benchmark::State& state) {
    auto tags = std::make_shared<AudioTagCache>();
    // This untimed walk fills the cache, and builds the folder if no earlier benchmark has, so the
    // loop measures searches that start with the tags at hand.
    walk(state, tags, std::chrono::minutes(5));
    for (auto _ : state) walk(state, tags, std::chrono::minutes(5));
}
BENCHMARK(BM_WalkSecondSearch)->Unit(benchmark::kMillisecond);

}  // namespace
