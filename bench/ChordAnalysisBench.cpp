// Cost of the whole analysis of a recording with the tiny beat and chord models, for 3 and 10
// minutes of audio, as a fraction of the audio's duration; the constant-Q transform and the tuning
// estimate apart (the tiny networks cost little, so these are the front end's figures); the peak
// memory of the whole analysis; and building the chord chart of 1,200 beats over 400 segments.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/PeakMemory.h"
#include "core/analysis/ChordAnalysis.h"
#include "core/chords/ChordCQT.h"
#include "core/chords/ChordChart.h"
#include "core/dsp/Decimator.h"
#include "core/networks/OnnxBeatModel.h"
#include "core/networks/OnnxChordModel.h"

using namespace harmolade;

namespace {

const std::filesystem::path kModels = std::filesystem::path(HARMOLADE_TINY_MODELS_DIR) / "Models";

// `minutes` at 44,100 Hz: triads with their bass note changing every two seconds, a click on every
// beat at 120 BPM, a little noise.
std::vector<float> song(int minutes) {
    constexpr double rate = 44100.0;
    const double chords[4][4] = {{65.41, 261.63, 329.63, 392.00},
                                 {98.00, 196.00, 246.94, 293.66},
                                 {110.00, 220.00, 261.63, 329.63},
                                 {87.31, 174.61, 220.00, 261.63}};
    std::mt19937 random(1);
    std::uniform_real_distribution<float> noise(-0.01F, 0.01F);
    std::vector<float> x(static_cast<std::size_t>(minutes * 60 * rate));
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const auto& chord = chords[static_cast<std::size_t>(t / 2.0) % 4];
        double v = 0.15 * std::sin(2 * std::numbers::pi * chord[0] * t);
        for (int k = 1; k < 4; ++k) v += 0.1 * std::sin(2 * std::numbers::pi * chord[k] * t);
        v += 0.3 * std::exp(-200.0 * std::fmod(t, 0.5)) * noise(random) * 30.0;
        x[i] = static_cast<float>(v) + noise(random);
    }
    return x;
}

template <class Work>
void reportFractionOfDuration(benchmark::State& state, double seconds, Work work) {
    double fraction = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
        fraction = took.count() / seconds;
    }
    state.counters["fraction_of_duration"] = fraction;
}

void WholeAnalysisTinyModels(benchmark::State& state) {
    const int minutes = static_cast<int>(state.range(0));
    const auto audio = song(minutes);
    auto beatModel = OnnxBeatModel::create(kModels);
    auto chordModel = OnnxChordModel::create(kModels);
    if (!beatModel.ok() || !chordModel.ok()) {
        state.SkipWithError("the tiny models could not be loaded");
        return;
    }
    reportFractionOfDuration(state, minutes * 60.0, [&] {
        auto analysis = ChordAnalysis::analyze(audio, **beatModel, **chordModel);
        if (!analysis.ok()) state.SkipWithError(analysis.error().message.c_str());
        benchmark::DoNotOptimize(analysis);
    });
}
BENCHMARK(WholeAnalysisTinyModels)->ArgName("minutes")->Arg(3)->Arg(10)->Iterations(3)->Unit(benchmark::kMillisecond);

void ConstantQAtGivenTuning(benchmark::State& state) {
    const int minutes = static_cast<int>(state.range(0));
    const auto x22 = Decimator::decimate(song(minutes));
    reportFractionOfDuration(state, minutes * 60.0, [&] {
        auto result = ChordCQT::compute(x22, 0.0);
        benchmark::DoNotOptimize(result.values.data());
    });
}
BENCHMARK(ConstantQAtGivenTuning)->ArgName("minutes")->Arg(3)->Arg(10)->Iterations(3)->Unit(benchmark::kMillisecond);

void TuningEstimate(benchmark::State& state) {
    const int minutes = static_cast<int>(state.range(0));
    const auto x22 = Decimator::decimate(song(minutes));
    reportFractionOfDuration(state, minutes * 60.0, [&] {
        double tuning = ChordCQT::estimateTuning(x22);
        benchmark::DoNotOptimize(tuning);
    });
}
BENCHMARK(TuningEstimate)->ArgName("minutes")->Arg(3)->Arg(10)->Iterations(3)->Unit(benchmark::kMillisecond);

void WholeAnalysisPeakMemory(benchmark::State& state) {
    const int minutes = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.counters["peak_MiB"] = bench::peakMiBOf([minutes] {
            const auto audio = song(minutes);
            auto beatModel = OnnxBeatModel::create(kModels);
            auto chordModel = OnnxChordModel::create(kModels);
            if (!beatModel.ok() || !chordModel.ok()) return false;
            return ChordAnalysis::analyze(audio, **beatModel, **chordModel).ok();
        });
    }
}
BENCHMARK(WholeAnalysisPeakMemory)->ArgName("minutes")->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);

// 1,200 beats (ten minutes at 120 BPM, 4/4) over 400 chord segments of three beats each, with
// `fixes` fixes of two beats spread over the song.
void ChartConstruction(benchmark::State& state) {
    const int fixCount = static_cast<int>(state.range(0));
    SongAnalysis analysis;
    for (int i = 0; i < 1200; ++i) analysis.beats.push_back(0.25 + 0.5 * i);
    for (int i = 0; i < 1200; i += 4) analysis.downbeats.push_back(analysis.beats[static_cast<std::size_t>(i)]);
    const char* labels[] = {"C:maj", "A:min7", "F:maj/3", "G:7"};
    for (int s = 0; s < 400; ++s)
        analysis.chords.push_back({1.5 * s, 1.5 * (s + 1), labels[s % 4]});
    std::vector<ChordFix> fixes;
    for (int f = 0; f < fixCount; ++f) fixes.push_back({7.0 + 29.0 * f, 8.0 + 29.0 * f, "D:min"});
    for (auto _ : state) {
        ChordChart chart(analysis, fixes);
        benchmark::DoNotOptimize(chart.beats.data());
    }
}
BENCHMARK(ChartConstruction)->ArgName("fixes")->Arg(0)->Arg(20)->Unit(benchmark::kMicrosecond);

}  // namespace
