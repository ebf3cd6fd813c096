// Installing a song file with six 4-minute stems: how long the stems take to decode, as a fraction of
// the music they hold, and the longest stretch the main thread is kept busy meanwhile (measured by a
// 1 ms heartbeat timer on the main thread: the longest gap between two of its ticks). Once as a new
// song, once as an update of the song already in the library. Run by hand:
//   build/bench/bench_song_file_install

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFuture>
#include <QTimer>

#include "app/shell/SongLibrary.h"
#include "bench/WorkFolder.h"
#include "core/audio/StemFile.h"
#include "shared/songfile/SongBundle.h"

namespace {

namespace fs = std::filesystem;
using namespace harmolade;
using bench::workFolder;
using Clock = std::chrono::steady_clock;

constexpr int kSeconds = 4 * 60;
const char* const kStems[] = {"drums", "bass", "other", "vocals", "guitar", "piano"};

// The song file, written once per run: six stems of noisy tones, a 4 MiB recording that decodes whole
// (the installation checks it as an import does) and a tab with a Guitar Pro header.
const fs::path& songFile(Song& song) {
    static Song made;
    static const fs::path file = [] {
        made.id = Uuid::random();
        made.title = "Benchmark";
        made.audioFileName = "original.caf";
        made.tabFileName = "tab.gp";
        made.stemsReady = true;
        const fs::path folder = workFolder() / "source";
        fs::create_directories(folder / "stems");
        std::mt19937 engine(1);
        std::normal_distribution<float> noise(0, 0.05F);
        std::vector<float> second(44100 * 2);
        int index = 0;
        for (const char* name : kStems) {
            auto writer = StemFileWriter::create(folder / "stems" / (std::string(name) + ".caf"));
            const double frequency = 110.0 * (index + 1);
            for (int s = 0; s < kSeconds; ++s) {
                for (std::size_t i = 0; i < 44100; ++i) {
                    const double t = s + static_cast<double>(i) / 44100.0;
                    const float tone = 0.3F * static_cast<float>(std::sin(2 * M_PI * frequency * t));
                    second[2 * i] = tone + noise(engine);
                    second[2 * i + 1] = tone + noise(engine);
                }
                (void)writer->appendInterleaved(second);
            }
            (void)writer->finish();
            ++index;
        }
        {
            auto recording = StemFileWriter::create(folder / "original.caf");
            std::vector<float> noisy(2 * (4 << 20) / 8);  // 4 MiB of stereo float frames
            for (auto& sample : noisy) sample = noise(engine);
            (void)recording->appendInterleaved(noisy);
            (void)recording->finish();
        }
        std::ofstream(folder / "tab.gp") << '\x18' << "FICHIER GUITAR PRO v5.00      tab";
        const fs::path written = workFolder() / "bench.harmolade";
        if (!SongBundle::write(BundledSongRecord(made), folder, written, "bench", {})) std::abort();
        fs::remove_all(folder);
        return written;
    }();
    song = made;
    return file;
}

struct Measured {
    double decoding = 0;  // seconds, from the title (just before the first stem) to the last stem
    double longestStretch = 0;  // seconds
};

Measured installOnce(SongLibrary& library, const fs::path& file) {
    Measured measured;
    Clock::time_point titled, lastStem;
    Clock::time_point lastTick = Clock::now();
    QTimer heartbeat;
    heartbeat.setInterval(1);
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        measured.longestStretch = std::max(measured.longestStretch, std::chrono::duration<double>(now - lastTick).count());
        lastTick = now;
    });
    heartbeat.start();
    const auto start = Clock::now();
    lastTick = start;
    QFuture<Result<Song>> future = library.importSongFile(
        file, [&](const std::string&) { titled = Clock::now(); },
        [&](double fraction) {
            if (fraction >= 1.0) lastStem = Clock::now();
        });
    while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    heartbeat.stop();
    if (future.resultCount() != 1 || !future.result().ok()) {
        std::fprintf(stderr, "%s\n", future.resultCount() == 1 ? future.result().error().message.c_str() : "no result");
        std::abort();
    }
    measured.decoding = std::chrono::duration<double>(lastStem - titled).count();
    return measured;
}

void SongFileInstall(benchmark::State& state) {
    const bool update = state.range(0) == 1;
    Song song;
    const fs::path& file = songFile(song);
    const fs::path root = workFolder() / "Songs";
    double decoding = 0, longest = 0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(root);
        SongLibrary library(root);
        if (update) (void)installOnce(library, file);
        state.ResumeTiming();
        const Measured measured = installOnce(library, file);
        decoding += measured.decoding;
        longest = std::max(longest, measured.longestStretch);
        ++runs;
    }
    // The mean decoding time, and the longest stretch of any run.
    state.counters["decode_s"] = decoding / runs;
    state.counters["decode_fraction_of_music"] = decoding / runs / kSeconds;
    state.counters["longest_main_thread_ms"] = longest * 1000;
}

BENCHMARK(SongFileInstall)->Arg(0)->Arg(1)->ArgName("update")->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    (void)workFolder();  // the data and cache folders point into it before anything reads them
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
