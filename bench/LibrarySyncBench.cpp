// Library sync's catalogue refresh: a pass over 2,000 unchanged songs (every hash from the cache, all
// of it on the main thread), and a library's first hashing in MB/s, with b3sum's speed on the same
// files beside it for reference.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QProcess>

#include "app/account/AccountStore.h"
#include "app/account/Analytics.h"
#include "app/shell/AppConfig.h"
#include "app/shell/Scheduler.h"
#include "app/shell/Settings.h"
#include "app/shell/SongLibrary.h"
#include "app/sync/LibrarySync.h"
#include "shared/secrets/InMemorySecretStore.h"

namespace {

using namespace harmolade;
namespace fs = std::filesystem;

// Qt keeps argc by reference and argv by pointer for as long as the application lives, so both are
// static like the instance itself.
QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "bench_library_sync";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

// Writes blocks of 64 KiB, the last cut to what is left: for 1,024 bytes one write goes out, the
// counter jumps to 65,536 and the loop ends.
void writeBytes(const fs::path& path, std::size_t size, char fill) {
    std::ofstream out(path, std::ios::binary);
    std::string block(1 << 16, fill);
    for (std::size_t written = 0; written < size; written += block.size())
        out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - written)));
}

// Makes the application first, since this runs before Scene's Qt members are built. The path is
// the same for the whole process, so a second Scene alive at once would wipe the first one's
// files.
fs::path freshRoot() {
    app();
    const fs::path root = fs::temp_directory_path() / ("harmolade-sync-bench-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "Songs");
    return root;
}

struct Scene {
    explicit Scene(int songs, std::size_t recordingSize) {
        for (int index = 0; index < songs; ++index) {
            Song song;
            song.id = Uuid::random();
            song.title = "Song " + std::to_string(index);
            song.audioFileName = "original.mp3";
            song.tabFileName = "tab.gp";
            song.stemsReady = true;
            song.addedAt = Date::fromUnix(1'700'000'000 + index);
            const fs::path folder = root / "Songs" / song.id.toString();
            fs::create_directories(folder);
            // The fill letter repeats after 26 songs: songs 0 and 26 hold the same bytes, while
            // the hashing benchmark's eight recordings all differ.
            writeBytes(folder / "original.mp3", recordingSize, static_cast<char>('a' + index % 26));
            writeBytes(folder / "tab.gp", 4096, 't');
            recordings.push_back(folder / "original.mp3");
            const Result<std::string> record = json::encodeJson(toJson(song));
            if (!record) std::abort();
            std::ofstream(folder / "song.json") << *record;
        }
        library = std::make_unique<SongLibrary>(root / "Songs");  // reads them all once
        if (library->songs().size() != static_cast<std::size_t>(songs)) std::abort();
    }
    ~Scene() { fs::remove_all(root); }

    // The sync is handed the scene's own members, so it has to go before the scene does; both
    // benchmarks declare it second.
    std::unique_ptr<LibrarySync> sync() {
        LibrarySync::Options options;
        options.outbox = root / "Outbox";
        return std::make_unique<LibrarySync>(*library, settings, secrets, account, account.api(), scheduler, options);
    }

    // Declared first because members are initialised in this order and the settings path is built
    // from it. The library stays null until the constructor's body has written the songs.
    fs::path root = freshRoot();
    std::vector<fs::path> recordings;
    std::unique_ptr<SongLibrary> library;
    Settings settings{QString::fromStdString((root / "Harmolade.conf").string())};
    AppConfig config;
    Analytics analytics{settings, config};
    QNetworkAccessManager network;
    AccountStore account{settings, analytics, network, config};
    InMemorySecretStore secrets;
    QtScheduler scheduler;
};

// Turns the event loop instead of blocking on the future, so that steps queued to this thread can
// run. There is no time limit.
void finish(QFuture<void> done) {
    while (!done.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_PassOverUnchangedLibrary(benchmark::State& state) {
    Scene scene(2000, 1024);
    auto sync = scene.sync();
    finish(sync->refreshOffered());  // fills the cache
    for (auto _ : state) finish(sync->refreshOffered());
    state.counters["hashed"] = sync->hashesComputed();
}
BENCHMARK(BM_PassOverUnchangedLibrary)->Unit(benchmark::kMillisecond);

void BM_FirstHashing(benchmark::State& state) {
    constexpr std::size_t kSize = 32u << 20;
    constexpr int kSongs = 8;
    Scene scene(kSongs, kSize);
    for (auto _ : state) {
        // Emptied settings and a new sync object make each round a first hashing, with nothing
        // kept from the round before.
        scene.settings.store().clear();
        auto sync = scene.sync();
        finish(sync->refreshOffered());
        benchmark::DoNotOptimize(sync->hashesComputed());
    }
    // Counts the recordings alone: 8 times 32 MiB is 256 MiB a round.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSongs * static_cast<int64_t>(kSize));

    QElapsedTimer timer;
    timer.start();
    QStringList files;
    for (const fs::path& file : scene.recordings) files << QString::fromStdString(file.string());
    QProcess b3sum;
    b3sum.start("b3sum", QStringList{"--num-threads", "1"} + files);
    // If b3sum cannot start, fails or takes over two minutes, the counter is left out. The time
    // includes starting the process, and the unit is MiB: 256 MiB in 0.5 s gives 512.
    if (b3sum.waitForFinished(120'000) && b3sum.exitCode() == 0)
        state.counters["b3sum_1thread_MBps"] = double(kSongs * kSize) / (1 << 20) / (double(timer.nsecsElapsed()) / 1e9);
}
BENCHMARK(BM_FirstHashing)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
