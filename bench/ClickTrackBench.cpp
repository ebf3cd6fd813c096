// The click node's and the tuner's own work: synthesising an auditioned six-note chord (on the main
// thread), one metronome top-up (60 a second while playing) and the tuner's work on one captured
// 4,096-frame block (on the capture thread; "of_block" is its share of the block's 92.9 ms).

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include "app/playback/StemPlayer.h"
#include "app/playback/TunerEngine.h"
#include "app/playback/engine/OfflineOutput.h"
#include "app/playback/engine/PluckedNotes.h"
#include "bench/WorkFolder.h"
#include "core/audio/StemFile.h"

namespace {

using namespace harmolade;

constexpr double kRate = 44100;

void ensureApplication() {
    static int argc = 1;
    static char name[] = "bench_click_track";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

void BM_AuditionSixNotes(benchmark::State& state) {
    const std::vector<int> chord = {40, 45, 50, 55, 59, 64};
    for (auto _ : state) benchmark::DoNotOptimize(audio::PluckedNotes::render(chord, 0.03, kRate));
}
BENCHMARK(BM_AuditionSixNotes)->Unit(benchmark::kMillisecond);

// A low E string a little sharp, with its overtones, decaying, over a little noise.
std::vector<float> guitarBlock() {
    std::vector<float> block(TunerEngine::kBlockFrames);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> noise(-0.01F, 0.01F);
    const double f = 82.6;
    for (std::size_t i = 0; i < block.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        double v = 0;
        for (int h = 1; h <= 6; ++h) v += std::sin(2 * std::numbers::pi * f * h * t) / h;
        block[i] = static_cast<float>(0.3 * std::exp(-1.5 * t) * v) + noise(random);
    }
    return block;
}

void BM_TunerBlock(benchmark::State& state) {
    const auto block = guitarBlock();
    for (auto _ : state) benchmark::DoNotOptimize(TunerEngine::read(block, kRate));
    state.counters["of_block"] = benchmark::Counter(static_cast<double>(state.iterations()) * TunerEngine::kBlockFrames / kRate,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TunerBlock)->Unit(benchmark::kMicrosecond);

// A player over a ten-minute silent stem with a beat every `interval` seconds, playing. Each
// iteration times the render of a sixtieth of a second, in which the render thread places the clicks
// of the beats the stems pass, and the player's tick that follows it (not timed).
void metronomeTopUp(benchmark::State& state, double interval) {
    ensureApplication();
    const auto stem = bench::workFolder() / "silence.caf";
    if (!std::filesystem::exists(stem)) {
        auto writer = StemFileWriter::create(stem, StemFormat{kRate, 2});
        std::vector<float> silence(static_cast<std::size_t>(2 * 600 * kRate), 0.0F);
        if (!writer || !writer->appendInterleaved(silence).ok() || !writer->finish().ok()) std::abort();
    }
    auto output = std::make_unique<audio::OfflineOutput>();
    auto* offline = output.get();
    StemPlayer player(std::move(output));
    if (!player.load({{"stem", stem}}).ok()) std::abort();
    std::vector<StemPlayer::MetronomeBeat> beats;
    for (int n = 0; n * interval < 600; ++n) beats.push_back({n * interval, n % 4 == 0});
    player.setMetronomeBeats(beats);
    player.play();
    std::vector<float> buffer(2 * 735);
    for (auto _ : state) {
        offline->render(buffer.data(), 735);
        state.PauseTiming();
        player.tick();
        state.ResumeTiming();
    }
}

void BM_MetronomeTopUpBeatEveryHalfSecond(benchmark::State& state) { metronomeTopUp(state, 0.5); }
BENCHMARK(BM_MetronomeTopUpBeatEveryHalfSecond)->Unit(benchmark::kMicrosecond)->Iterations(20000);

// A click due on every top-up: the case where the top-up schedules something.
void BM_MetronomeTopUpBeatEveryTick(benchmark::State& state) { metronomeTopUp(state, 1.0 / 60); }
BENCHMARK(BM_MetronomeTopUpBeatEveryTick)->Unit(benchmark::kMicrosecond)->Iterations(20000);

}  // namespace
