// The song screen's main-thread cost of one playback tick: the player's time hook, the play position
// sent to a ready notation page (a host that keeps only the last script, so the page's own share is
// left out: tools/notation-timing measures it), and the practice tracker's update. The song's tab has
// 2,000 bars of 2 s, its time map 300 sync points, and the screen is open with all its parts wired,
// the transport included. Also the bar number the time readout asks the transport for on every tick,
// alone (at the song's start, its slowest case, and spread over the song) and together with the tick.
// With the practice wired: 100 open tricky sections of 4 bars, a section marker every 16 bars, the
// metronome's clicks from the 8,000 beats; and the three rebuilds a change of the time map causes
// (the clicks, the tricky spans, the section spans), each against the same frame, since a held nudge
// in the sync editor changes the map about 30 times a second.
// With the video and the tour: a video song's position report (every 100 ms from its page) moving the
// tab; a tick of the tutorial song while a tour step runs (the tour checks on changes, never per
// tick, so it should cost what a plain tick does); and one tour check, as a change of the play state,
// mutes, loop, speed, selection or tricky sections runs it.
// Report: the time per tick or call, and its share of a 16.7 ms frame (60 Hz).
// Run by hand: build/bench/bench_song_screen_tick

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

#include <QCoreApplication>

#include "app/notation/TabController.h"
#include "app/practice/PracticeTracker.h"
#include "app/song/SongSettings.h"
#include "app/practice/Tutorial.h"
#include "app/song/tour/SongTour.h"
#include "app/web/YouTubeVideoController.h"
#include "app/song/practice/SongPractice.h"
#include "app/song/transport/SongTransport.h"
#include "bench/LastScriptHost.h"
#include "bench/LongTab.h"
#include "tests/app/song/SongScreenScene.h"
#include "tests/support/TestEnvironment.h"

namespace {

using namespace harmolade;

constexpr int kBars = 2000;
constexpr double kBarSeconds = 2.0;
constexpr int kSyncPoints = 300;

using bench::LastScriptHost;

// Play positions through the song, `step` seconds apart, from its start again after its end.
class Positions {
public:
    explicit Positions(double step = 1.0 / 60.0) : step_(step) {}

    double next() {
        const double now = time_;
        time_ += step_;
        if (time_ > kBars * kBarSeconds) time_ = 0;
        return now;
    }

private:
    double step_;
    double time_ = 0;
};

// The open screen of a long song, ticking through it 60 times a second.
struct LongSong {
    test::SongScreenScene scene;
    LastScriptHost* page = nullptr;
    std::unique_ptr<SongScreen> screen;

    // `adjust` changes the song before it is stored (a video song, the tutorial song).
    explicit LongSong(const std::function<void(Song&)>& adjust = {}) {
        const Song song = scene.addSong(adjust);
        SongScreenEnv env = scene.env();
        env.makePageHost = [this] {
            auto host = std::make_unique<LastScriptHost>();
            page = host.get();
            return host;
        };
        screen = std::make_unique<SongScreen>(std::move(env), song);
        page->ready();
        screen->songAppeared();

        bench::fillLongTab(*screen, kBars, kBarSeconds, kSyncPoints, 1.01);
    }

    // Open tricky sections, section markers and clicks, as a well-practised song has them.
    void wirePractice() {
        Song song = screen->song();
        std::vector<TrickySection> tricky;
        for (int i = 0; i < 100; ++i)
            tricky.push_back({Uuid::random(), i * 20, i * 20 + 3, std::nullopt, Date{}, std::nullopt, 0, std::nullopt});
        song.trickySections = tricky;
        screen->replaceSong(song);
        std::vector<TabSection> sections;
        for (int bar = 0; bar < kBars; bar += 16)
            sections.push_back({bar, QStringLiteral("Part %1").arg(bar / 16), bar * kBarSeconds});
        screen->songPractice()->setTabSections(sections);
        screen->settings().setMetronome(true);
        screen->songPractice()->updateMetronomeClicks();
    }

    // The benchmark's loop as playback ticks through the song, 60 a second.
    void tickThrough(benchmark::State& state) {
        const auto& onTime = screen->player()->onTime;
        Positions positions;
        for (auto _ : state) {
            onTime(positions.next());
            benchmark::DoNotOptimize(page->last);
        }
    }
};

void tick(benchmark::State& state) {
    LongSong song;
    song.tickThrough(state);
}
BENCHMARK(tick)->Unit(benchmark::kMicrosecond);

// The readout's bar walks the bars back from the last one, so the song's start is its longest walk.
void currentBarAtTheStart(benchmark::State& state) {
    LongSong song;
    const SongTransport& transport = *song.screen->transport();
    for (auto _ : state) benchmark::DoNotOptimize(transport.currentBar(0.5));
}
BENCHMARK(currentBarAtTheStart)->Unit(benchmark::kMicrosecond);

void currentBarThroughTheSong(benchmark::State& state) {
    LongSong song;
    const SongTransport& transport = *song.screen->transport();
    Positions positions;
    for (auto _ : state) benchmark::DoNotOptimize(transport.currentBar(positions.next()));
}
BENCHMARK(currentBarThroughTheSong)->Unit(benchmark::kMicrosecond);

void tickWithTheReadout(benchmark::State& state) {
    LongSong song;
    const auto& onTime = song.screen->player()->onTime;
    const SongTransport& transport = *song.screen->transport();
    Positions positions;
    for (auto _ : state) {
        const double time = positions.next();
        onTime(time);
        benchmark::DoNotOptimize(transport.currentBar(time));
        benchmark::DoNotOptimize(song.page->last);
    }
}
BENCHMARK(tickWithTheReadout)->Unit(benchmark::kMicrosecond);

void tickWithPractice(benchmark::State& state) {
    LongSong song;
    song.wirePractice();
    song.tickThrough(state);
    state.counters["clicks"] = static_cast<double>(song.screen->player()->metronomeBeats().size());
}
BENCHMARK(tickWithPractice)->Unit(benchmark::kMicrosecond);

void updateMetronomeClicks(benchmark::State& state) {
    LongSong song;
    song.wirePractice();
    SongPractice& practice = *song.screen->songPractice();
    for (auto _ : state) practice.updateMetronomeClicks();
}
BENCHMARK(updateMetronomeClicks)->Unit(benchmark::kMicrosecond);

void trickyTimeSpans(benchmark::State& state) {
    LongSong song;
    song.wirePractice();
    const auto open = song.screen->song().openTrickySections();
    const auto& bars = song.screen->practice().bars;
    const TabTimeMap& map = song.screen->tab()->timeMap();
    for (auto _ : state) benchmark::DoNotOptimize(SongPractice::trickyTimeSpans(open, bars, map));
}
BENCHMARK(trickyTimeSpans)->Unit(benchmark::kMicrosecond);

void sectionSpans(benchmark::State& state) {
    LongSong song;
    song.wirePractice();
    const auto& sections = song.screen->songPractice()->tabSections();
    const auto& bars = song.screen->practice().bars;
    const TabTimeMap& map = song.screen->tab()->timeMap();
    for (auto _ : state) benchmark::DoNotOptimize(SectionSpan::spans(bars, sections, map));
}
BENCHMARK(sectionSpans)->Unit(benchmark::kMicrosecond);

// The page reports the video's position; the tab follows, nothing else runs.
void videoReport(benchmark::State& state) {
    LongSong song([](Song& s) {
        s.audioFileName.clear();
        s.youtubeID = "dQw4w9WgXcQ";
        s.stemsReady = false;
    });
    YouTubeVideoController& video = *song.screen->video();
    Positions positions(0.1);
    for (auto _ : state) {
        video.pageReportedTime(positions.next());
        benchmark::DoNotOptimize(song.page->last);
    }
}
BENCHMARK(videoReport)->Unit(benchmark::kMicrosecond);

// The tutorial song's id, with the tour at its slow-down step.
void tutorialSong(Song& s) { s.id = Tutorial::songID(); }

void tickWithTheTour(benchmark::State& state) {
    LongSong song(tutorialSong);
    song.wirePractice();
    song.screen->settings().setTutorialStep(3);
    song.tickThrough(state);
}
BENCHMARK(tickWithTheTour)->Unit(benchmark::kMicrosecond);

// One check at the tricky step, which counts the open sections (100 here) and finds the step unmet.
void checkTourProgress(benchmark::State& state) {
    LongSong song(tutorialSong);
    song.wirePractice();
    song.screen->settings().setTutorialStep(4);
    SongTour& tour = *song.screen->tour();
    for (auto _ : state) tour.checkTourProgress();
    state.counters["step"] = song.screen->settings().tutorialStep();
}
BENCHMARK(checkTourProgress)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    harmolade::test::isolateUserFolders();
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
