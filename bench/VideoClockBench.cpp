// The video player's clock on the main thread: one 60 Hz tick (read the monotonic clock, publish one
// extrapolated position to an observed clock), and one 100 ms "time" message from the page (parse,
// take over the time, tell the callbacks, stamp the clock). Report: the time per call (a 60 Hz frame
// is 16.7 ms).
// Run by hand: build/bench/bench_video_clock

#include <benchmark/benchmark.h>

#include <chrono>

#include <QCoreApplication>
#include <QString>

#include "app/web/YouTubeVideoController.h"

namespace {

using namespace harmolade;

YouTubeVideoController::Setup setup() {
    YouTubeVideoController::Setup made;
    made.iframeAPI = QUrl(QStringLiteral("https://www.youtube.com/iframe_api"));
    made.applicationID = QStringLiteral("org.harmolade.Harmolade");
    return made;
}

void BM_Tick(benchmark::State& state) {
    YouTubeVideoController video(setup());
    int observed = 0;
    QObject::connect(video.clock(), &PlaybackClock::timeChanged, [&observed] { ++observed; });
    video.handleMessage(QStringLiteral(R"({"type":"time","time":12.5,"playing":true})"));
    for (auto _ : state) {
        video.tick();
        benchmark::DoNotOptimize(video.clock()->time());
    }
    benchmark::DoNotOptimize(observed);
}
BENCHMARK(BM_Tick);

void BM_TimeMessage(benchmark::State& state) {
    YouTubeVideoController video(setup());
    double told = 0;
    video.onTime = [&told](double t) { told = t; };
    const QString message = QStringLiteral(R"({"type":"time","time":12.5,"playing":true})");
    for (auto _ : state) {
        video.handleMessage(message);
        benchmark::DoNotOptimize(told);
    }
}
BENCHMARK(BM_TimeMessage);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // the tick's timer needs an event dispatcher
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
