// From the start of the application to the library window's first frame, with 1,000 songs in the
// library: the composition root (which loads every song folder), the window's QML, and the first
// frame drawn offscreen with the software renderer. Secrets come from memory, not the desktop's
// keyring, and no outside service is reached.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <benchmark/benchmark.h>

#include "HarmoladeQmlModules.h"
#include "app/account/AccountSettings.h"
#include "app/shell/Settings.h"
#include "app/application/HarmoladeApplication.h"
#include "shared/AppPaths.h"
#include "shared/Song.h"
#include "shared/secrets/SecretStore.h"

namespace {

using namespace harmolade;
namespace fs = std::filesystem;

constexpr int kSongs = 1000;

fs::path makeHome() {
    std::string pattern = (fs::temp_directory_path() / "harmolade-bench-home-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    const fs::path home = pattern;
    for (const auto& [variable, relative] : {std::pair{"XDG_CONFIG_HOME", ".config"}, {"XDG_DATA_HOME", ".local/share"},
                                             {"XDG_CACHE_HOME", ".cache"}, {"XDG_RUNTIME_DIR", "run"}}) {
        fs::create_directories(home / relative);
        setenv(variable, (home / relative).c_str(), 1);
    }
    fs::permissions(home / "run", fs::perms::owner_all);
    setenv("HOME", home.c_str(), 1);
    for (const char* address : {"HARMOLADE_API_BASE", "HARMOLADE_SEARCH_BASE", "HARMOLADE_UPDATE_FEED"})
        setenv(address, "http://127.0.0.1:9", 1);
    setenv("HARMOLADE_ANALYTICS_TOKEN", "", 1);
    return home;
}

// 1,000 looked-up songs (so the start-up sequence asks no service) and sign-in skipped, so the window
// opens on the library.
void fillLibrary() {
    for (int i = 0; i < kSongs; ++i) {
        Song song;
        song.id = Uuid::random();
        song.title = "Song number " + std::to_string(i * 7919 % kSongs);
        song.artist = "Band " + std::to_string(i % 37);
        song.audioFileName = "original.mp3";
        song.stemsReady = true;
        song.metadataLookedUp = true;
        song.addedAt = Date{700000000.0 + i};
        const fs::path folder = paths::songsRoot() / song.id.toString();
        fs::create_directories(folder);
        std::ofstream(folder / "song.json") << *encodeSong(song);
    }
    Settings settings;
    settings.setValue(keys::accountSkippedSignIn, true);
}

void StartToFirstFrame(benchmark::State& state) {
    double first = -1;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        auto app = std::make_unique<HarmoladeApplication>(HarmoladeApplication::Setup{});
        auto engine = std::make_unique<QQmlApplicationEngine>();
        QQuickWindow* window = app->loadLibraryWindow(*engine);
        if (!window) {
            state.SkipWithError("the library window did not load");
            return;
        }
        bool drawn = false;
        QObject::connect(window, &QQuickWindow::frameSwapped, [&drawn] { drawn = true; });
        const QDeadlineTimer deadline(10'000);
        while (!drawn && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (!drawn) {
            state.SkipWithError("no frame within 10 s");
            return;
        }
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.SetIterationTime(elapsed);
        if (first < 0) first = elapsed;
        engine.reset();
        app.reset();
    }
    // The first start in the process also loads Qt Quick, its plugins and fonts: what a user waits for.
    state.counters["first_start_ms"] = first * 1000;
    state.counters["songs"] = kSongs;
}
BENCHMARK(StartToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    const fs::path home = makeHome();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_QUICK_BACKEND", "software", 0);
    keepSecretsInMemory();
    QGuiApplication application(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Harmolade"));
    QGuiApplication::setApplicationName(QStringLiteral("Harmolade"));
    fillLibrary();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return 0;
}
