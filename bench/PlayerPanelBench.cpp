// The player panel's main-thread cost of one playback tick, with the panel shown in a window on the
// software renderer: a 10-minute recording, a tab of 2,000 bars, 300 sync points, 20 open tricky
// sections and a section every 16 bars (so the bar draws 20 spans, 124 notches and 300 points).
//
//   tickWithoutPanel   the screen's tick (time hook, page, tracker) with no view following the clock
//   tickWithPanel      the same with the panel shown: the bindings a tick re-evaluates (the bar's
//                      played part, thumb and value, the time readout) run inside it
//   frameAfterTick     a tick and then a frame of the window (polish, scene-graph sync, software
//                      render, read back), with the sync and render phases as counters
//   frameWithoutChange a frame of the same window with nothing changed, the frame's floor
//
// Report: time per tick or frame; its share of a 16.7 ms frame (60 Hz) is that time over 16,667 us.
// Run by hand on a display: xvfb-run -a build/bench/bench_player_panel (QT_QUICK_BACKEND=software).

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include "app/notation/TabController.h"
#include "app/playback/PlaybackClock.h"
#include "app/playback/StemPlayer.h"
#include "app/song/practice/SongPractice.h"
#include "bench/LastScriptHost.h"
#include "bench/LongTab.h"
#include "bench/TenMinuteRecording.h"
#include "tests/app/song/SongScreenScene.h"
#include "tests/app/song/TransportHost.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"

namespace {

using namespace harmolade;
using Clock = std::chrono::steady_clock;

constexpr int kBars = 2000;
constexpr double kBarSeconds = 0.3;
constexpr int kSyncPoints = 300;
constexpr int kTricky = 20;

struct PanelScene {
    test::SongScreenScene scene;
    bench::LastScriptHost* page = nullptr;
    std::unique_ptr<SongScreen> screen;
    std::unique_ptr<test::TransportHost> host;

    explicit PanelScene(bool withPanel) {
        Song song = scene.addSong([](Song& s) {
            s.stemsReady = false;
            std::vector<TrickySection> tricky;
            for (int i = 0; i < kTricky; ++i)
                tricky.push_back({Uuid::random(), i * 100 + 10, i * 100 + 13, std::nullopt, Date{}, std::nullopt, 0, std::nullopt});
            s.trickySections = tricky;
        });
        if (!bench::tenMinuteMp3().empty())
            std::filesystem::copy_file(bench::tenMinuteMp3(), scene.folderOf(song) / song.audioFileName,
                                       std::filesystem::copy_options::overwrite_existing);
        SongScreenEnv env = scene.env();
        env.makePageHost = [this] {
            auto pageHost = std::make_unique<bench::LastScriptHost>();
            page = pageHost.get();
            return pageHost;
        };
        screen = std::make_unique<SongScreen>(std::move(env), scene.stored(song.id));
        page->ready();
        screen->songAppeared();

        bench::fillLongTab(*screen, kBars, kBarSeconds, kSyncPoints, 0.99);
        std::vector<TabSection> sections;
        for (int bar = 0; bar < kBars; bar += 16)
            sections.push_back({bar, QStringLiteral("Part %1").arg(bar / 16), bar * kBarSeconds});
        screen->songPractice()->setTabSections(sections);
        screen->replaceSong(screen->song());

        if (withPanel) {
            host = std::make_unique<test::TransportHost>(*screen, test::TransportHost::kPlayerPanelHost, 1280, 220);
            host->find<QQuickItem>("preparationStatus")->setVisible(false);
            test::spinEvents(std::chrono::milliseconds(100));
        }
    }
};

// What the player's tick does on the main thread: publish the time on the clock, then the screen's
// time hook.
void tickAt(PanelScene& panel, double& time) {
    panel.screen->player()->clock()->setTime(time);
    panel.screen->player()->onTime(time);
    benchmark::DoNotOptimize(panel.page->last);
    time += 1.0 / 60.0;
    if (time > kBars * kBarSeconds) time = 0;
}

void tickWithoutPanel(benchmark::State& state) {
    PanelScene panel(false);
    double time = 0;
    for (auto _ : state) tickAt(panel, time);
}
BENCHMARK(tickWithoutPanel)->Unit(benchmark::kMicrosecond);

void tickWithPanel(benchmark::State& state) {
    PanelScene panel(true);
    double time = 0;
    for (auto _ : state) tickAt(panel, time);
    state.counters["notches"] = panel.screen->songPractice()->sectionSpans().size();
    state.counters["tricky"] = panel.screen->songPractice()->trickyTimeSpans().size();
}
BENCHMARK(tickWithPanel)->Unit(benchmark::kMicrosecond);

// Times the phases of the window's frames while it lives.
struct Phases {
    Clock::time_point syncStart, renderStart;
    double syncMicroseconds = 0;
    double renderMicroseconds = 0;

    explicit Phases(QQuickWindow& window) {
        const auto us = [](Clock::time_point from) {
            return std::chrono::duration<double, std::micro>(Clock::now() - from).count();
        };
        QObject::connect(&window, &QQuickWindow::beforeSynchronizing, [this] { syncStart = Clock::now(); });
        QObject::connect(&window, &QQuickWindow::afterSynchronizing, [this, us] { syncMicroseconds += us(syncStart); });
        QObject::connect(&window, &QQuickWindow::beforeRendering, [this] { renderStart = Clock::now(); });
        QObject::connect(&window, &QQuickWindow::afterRendering, [this, us] { renderMicroseconds += us(renderStart); });
    }
};

void frameAfterTick(benchmark::State& state) {
    PanelScene panel(true);
    QQuickWindow& window = panel.host->view();
    Phases phases(window);
    double time = 0;
    for (auto _ : state) {
        tickAt(panel, time);
        benchmark::DoNotOptimize(window.grabWindow());
    }
    state.counters["sync us"] = phases.syncMicroseconds / static_cast<double>(state.iterations());
    state.counters["render us"] = phases.renderMicroseconds / static_cast<double>(state.iterations());
}
BENCHMARK(frameAfterTick)->Unit(benchmark::kMicrosecond);

void frameWithoutChange(benchmark::State& state) {
    PanelScene panel(true);
    QQuickWindow& window = panel.host->view();
    Phases phases(window);
    for (auto _ : state) benchmark::DoNotOptimize(window.grabWindow());
    state.counters["sync us"] = phases.syncMicroseconds / static_cast<double>(state.iterations());
    state.counters["render us"] = phases.renderMicroseconds / static_cast<double>(state.iterations());
}
BENCHMARK(frameWithoutChange)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    harmolade::test::isolateUserFolders();
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
