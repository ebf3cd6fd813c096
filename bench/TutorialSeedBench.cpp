// Seeding the shipped tutorial song into an empty library, as a new user's first start does: the wall
// time, the longest stretch the main thread is kept busy meanwhile (a 1 ms heartbeat timer on the main
// thread: the longest gap between two of its ticks) and the size of the song folder it writes. Run by
// hand:
//   build/bench/bench_tutorial_seed

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include <QCoreApplication>
#include <QFuture>
#include <QTimer>

#include "app/practice/Tutorial.h"
#include "app/shell/Settings.h"
#include "app/shell/SongLibrary.h"
#include "bench/WorkFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace harmolade;
using bench::workFolder;
using Clock = std::chrono::steady_clock;

std::uintmax_t folderSize(const fs::path& folder) {
    std::uintmax_t bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) bytes += entry.file_size();
    return bytes;
}

void TutorialSeed(benchmark::State& state) {
    const fs::path root = workFolder() / "Songs";
    double longest = 0;
    std::uintmax_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(root);
        fs::remove(workFolder() / "settings.conf");
        SongLibrary library(root);
        Settings settings(QString::fromStdString((workFolder() / "settings.conf").string()));
        Clock::time_point lastTick = Clock::now();
        QTimer heartbeat;
        heartbeat.setInterval(1);
        heartbeat.setTimerType(Qt::PreciseTimer);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const auto now = Clock::now();
            longest = std::max(longest, std::chrono::duration<double>(now - lastTick).count());
            lastTick = now;
        });
        heartbeat.start();
        lastTick = Clock::now();
        state.ResumeTiming();

        QFuture<void> done = Tutorial::addSongs(library, settings);
        while (!done.isFinished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);

        state.PauseTiming();
        heartbeat.stop();
        const auto song = Tutorial::song(library);
        if (!song) std::abort();
        bytes = folderSize(library.folder(song->id));
        state.ResumeTiming();
    }
    state.counters["longest_main_thread_ms"] = longest * 1000;
    state.counters["song_folder_MB"] = static_cast<double>(bytes) / 1e6;
}

BENCHMARK(TutorialSeed)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    (void)workFolder();  // the data and cache folders point into it before anything reads them
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
