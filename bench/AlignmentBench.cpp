// Cost of tab alignment against the song's length: a generated six-stem song (float CAF stereo,
// 44.1 kHz, 200 beats per minute in 4/4, so 50 bars a minute and 500 bars in 10 minutes) of 1, 2.5,
// 5 and 10 minutes. Measures the fill's analysis (with its peak heap use), the fill's fit, the
// aligner, the line-up and the snap. The analysis and the line-up read real files; the page cache
// is warm after the first iteration.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "CountedHeap.h"
#include "core/alignment/SyncPointFill.h"
#include "core/alignment/SyncSnapper.h"
#include "core/alignment/TabAligner.h"
#include "core/audio/StemFile.h"

using namespace harmolade;

namespace {

constexpr double rate = 44100;
constexpr double beat = 0.3;  // 200 beats per minute

struct Song {
    double seconds = 0;
    StemFiles stems;
    // Only voices with a tab part get an entry, so "other" sounds in the stems but has no onsets
    // here.
    PartOnsets onsets;  // tab times; the recording plays them 0.8 s later
    std::vector<double> beats;
    std::size_t bars = 0;
};

struct Voice {
    const char* stem;
    const char* part;   // the tab part, or nothing
    double every;       // beats between notes
    double frequency;   // 0: noise
    double decay;       // seconds
};

constexpr Voice voices[] = {
    {"drums", "drums", 1.0, 0, 0.04},   {"bass", "bass", 1.0, 82.4, 0.25},   {"guitar", "guitar", 0.5, 196, 0.15},
    {"piano", "keys", 2.0, 262, 0.5},   {"vocals", "vocals", 4.0, 330, 0.9}, {"other", nullptr, 1.0, 523, 0.2},
};

// A private folder for the generated songs, removed at exit.
struct SongsFolder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("harmolade-alignment-bench-" + std::to_string(getpid()));
    SongsFolder() { std::filesystem::create_directories(path); }
    // Passing an error code keeps remove_all from throwing, which inside a destructor would end
    // the program.
    ~SongsFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

const std::filesystem::path& songsFolder() {
    // Made on the first call and destroyed at normal exit, so the files outlive every benchmark
    // that reads them. The process id in the name keeps two simultaneous runs apart.
    static const SongsFolder folder;
    return folder.path;
}

void writeStem(const std::filesystem::path& path, const std::vector<float>& mono) {
    auto writer = StemFileWriter::create(path, StemFormat{rate, 2});
    if (!writer) std::abort();
    std::vector<float> block;
    // Goes through the song in blocks of 44,100 samples, one second each; a last block may be
    // shorter. A one-minute song takes 60 blocks.
    for (std::size_t first = 0; first < mono.size(); first += 44100) {
        const std::size_t n = std::min<std::size_t>(44100, mono.size() - first);
        block.assign(mono.begin() + static_cast<std::ptrdiff_t>(first), mono.begin() + static_cast<std::ptrdiff_t>(first + n));
        block.insert(block.end(), block.begin(), block.end());
        if (!writer->appendPlanar(block, static_cast<std::int64_t>(n))) std::abort();
    }
    if (!writer->finish()) std::abort();
}

// Generates a song on the first request for its length and hands back the same one afterwards. The
// benchmarks call it before their timed loops, so synthesis and file writing are not in the
// figures.
const Song& song(double minutes) {
    static std::map<double, Song> songs;
    if (auto it = songs.find(minutes); it != songs.end()) return it->second;
    Song s;
    s.seconds = minutes * 60;
    // One minute gives 60 / 0.3 = 200 beats, hence 50 bars; ten minutes give 2,000 beats and 500
    // bars.
    const auto beats = static_cast<std::size_t>(s.seconds / beat);
    s.bars = beats / 4;
    for (std::size_t b = 0; b < beats; ++b) s.beats.push_back(static_cast<double>(b) * beat);
    const auto folder = songsFolder() / std::to_string(minutes);
    std::filesystem::create_directories(folder);
    // The fixed seed gives the same noise on each run. All voices draw from this one generator in
    // turn, so reordering or changing a voice alters the noise of those after it.
    std::mt19937 random(1);
    std::uniform_real_distribution<float> noise(-1.0F, 1.0F);
    for (const Voice& v : voices) {
        std::vector<float> x(static_cast<std::size_t>(s.seconds * rate));
        for (float& sample : x) sample = 0.001F * noise(random);
        // Stopping a second before the end keeps t + 0.8 at least 0.2 s inside the song. Without
        // that margin `first` could pass x.size() and the unsigned subtraction below would wrap
        // round.
        for (double t = 0; t < s.seconds - 1; t += v.every * beat) {
            // The onset is stored in tab time, while the note is written 0.8 s later in the audio.
            if (v.part) s.onsets[v.part].push_back(t);
            const auto first = static_cast<std::size_t>((t + 0.8) * rate);
            // A note is cut after four decay times, when it has fallen to about 2% of its start
            // (e^-4), or at the end of the song if that comes sooner.
            const auto length = std::min(x.size() - first, static_cast<std::size_t>(4 * v.decay * rate));
            for (std::size_t i = 0; i < length; ++i) {
                const double since = static_cast<double>(i) / rate;
                const double tone = v.frequency > 0 ? std::sin(2 * std::numbers::pi * v.frequency * since) : noise(random);
                // Added rather than assigned, because notes overlap: a vocal note lasts 4 x 0.9 =
                // 3.6 s while the next begins after 4 x 0.3 = 1.2 s.
                x[first + i] += static_cast<float>(0.4 * std::exp(-since / v.decay) * tone);
            }
        }
        const auto path = folder / (std::string(v.stem) + ".caf");
        writeStem(path, x);
        s.stems[v.stem] = path;
    }
    // References to map elements stay valid when other lengths are inserted later, so callers may
    // keep the result.
    return songs.emplace(minutes, std::move(s)).first->second;
}

// Keeps one analysis per song length, so that fillFit can be timed on the fit alone.
const SyncPointFill::Recording& analysed(double minutes) {
    static std::map<double, SyncPointFill::Recording> recordings;
    if (auto it = recordings.find(minutes); it != recordings.end()) return it->second;
    return recordings.emplace(minutes, *SyncPointFill::recording(song(minutes).stems)).first->second;
}

// Benchmark arguments are integers, so lengths come in tenths of a minute: 25 means 2.5 minutes.
double minutesOf(const benchmark::State& state) { return static_cast<double>(state.range(0)) / 10; }

void fillAnalysis(benchmark::State& state) {
    const Song& s = song(minutesOf(state));
    std::size_t peak = 0;
    for (auto _ : state) {
        const bench::HeapPeak heapPeak;
        auto recording = SyncPointFill::recording(s.stems);
        benchmark::DoNotOptimize(recording);
        // Keeps the highest peak of all iterations, read while the recording is still alive.
        peak = std::max(peak, heapPeak.peakBytes());
    }
    state.counters["audio_s"] = s.seconds;
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
    // The inverted rate is computing time per second of audio. Three iterations over a 60 s song
    // make 180 audio seconds; if they took 0.9 s, the counter shows 0.005.
    state.counters["per_audio_s"] = benchmark::Counter(s.seconds * static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void fillFit(benchmark::State& state, bool pinned) {
    const Song& s = song(minutesOf(state));
    const auto& recording = analysed(minutesOf(state));
    const PartOnsets selected = SyncPointFill::partOnsets(s.onsets, true);
    // Pins pair a beat's time in the recording with its tab time, 0.8 s earlier. Starting at beat
    // 40 and stepping by 80, one minute (200 beats) gets two pins, ten minutes get 25.
    std::vector<SyncPoint> points;
    if (pinned)  // a pin every 20 bars
        for (std::size_t b = 40; b < s.beats.size(); b += 80) points.push_back(SyncPoint::make(s.beats[b] + 0.8, s.beats[b]));
    std::size_t made = 0;
    for (auto _ : state) {
        auto result = SyncPointFill::fit(points, s.beats, selected, recording.envelope, recording.flux, -0.8);
        // A failed fit is reported as 0 points rather than as an error.
        made = result ? result->size() : 0;
        benchmark::DoNotOptimize(result);
    }
    state.counters["bars"] = static_cast<double>(s.bars);
    state.counters["points"] = static_cast<double>(made);
}

void align(benchmark::State& state) {
    // Five parts, 130 s of audio each: what the line-up hands over, whatever the song's length.
    const Song& s = song(minutesOf(state));
    TabAligner::PartOnsets onsets;
    TabAligner::PartAudio audio;
    double sampleRate = rate;
    // The keys audio mixes "piano" with "other", so it also holds notes that have no onsets in the
    // tab.
    for (const auto& [part, names] : std::map<std::string, std::vector<std::string>>{
             {"drums", {"drums"}}, {"bass", {"bass"}}, {"vocals", {"vocals"}}, {"guitar", {"guitar"}}, {"keys", {"piano", "other"}}}) {
        audio[part] = *SyncSnapper::mix(names, s.stems, sampleRate, 130);
        for (const double t : s.onsets.at(part))
            if (t < 60) onsets[part].push_back(t);
    }
    for (auto _ : state) benchmark::DoNotOptimize(TabAligner::align(onsets, audio, sampleRate, 60, -60, 30));
}

void lineUp(benchmark::State& state) {
    const Song& s = song(minutesOf(state));
    PartOnsets onsets;
    for (const auto& [part, times] : s.onsets)
        for (const double t : times)
            if (t < 60) onsets[part].push_back(t);
    // Declared outside the loop so that the last offset can be reported; NAN means no line-up was
    // found.
    std::optional<TabAligner::Result> result;
    for (auto _ : state) benchmark::DoNotOptimize(result = SyncSnapper::lineUp(s.stems, onsets));
    state.counters["offset"] = result ? result->offset : NAN;
}

void snap(benchmark::State& state) {
    const Song& s = song(minutesOf(state));
    // A time on a beat of the recording near the middle of the song: for one minute, 30 + 0.8 +
    // 0.3 = 31.1 s, which is tab beat 101 at 30.3 s plus the lag.
    const double time = s.seconds / 2 + 0.8 + 0.3;
    for (auto _ : state) benchmark::DoNotOptimize(SyncSnapper::snapOnStems(s.stems, time, 1.0F));
}

}  // namespace

// Song lengths in tenths of a minute.
#define LENGTHS Arg(10)->Arg(25)->Arg(50)->Arg(100)

BENCHMARK(fillAnalysis)->LENGTHS->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(fillFit, noPins, false)->LENGTHS->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fillFit, pinEvery20Bars, true)->LENGTHS->Unit(benchmark::kMillisecond);
// Runs on the ten-minute song only, since the audio and onsets passed in are capped whatever the
// length.
BENCHMARK(align)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(lineUp)->LENGTHS->Unit(benchmark::kMillisecond);
BENCHMARK(snap)->LENGTHS->Unit(benchmark::kMillisecond);
