// Cost of the beat stage on ten minutes of audio, as a fraction of the audio's duration: the log-mel
// spectrogram alone, and the whole stage (decimation, spectrogram, the network in chunks through the
// ONNX wrapper with the tiny beat model, peaks, beat grid repair). And the time to create a session
// for each tiny model. The real networks' weights are not here, so their cost is not measured.

#include <chrono>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/analysis/Bars.h"
#include "core/analysis/BeatThis.h"
#include "core/dsp/Decimator.h"
#include "core/networks/OnnxBeatModel.h"
#include "core/networks/OnnxChordModel.h"
#include "core/networks/OnnxHTDemucsModel.h"

using namespace harmolade;

namespace {

const std::filesystem::path kModels = std::filesystem::path(HARMOLADE_TINY_MODELS_DIR) / "Models";
constexpr double kSeconds = 600;

// Ten minutes at `rate`: a decaying tone twice a second over a little noise.
std::vector<float> tenMinutes(double rate) {
    std::mt19937 random(1);
    std::uniform_real_distribution<float> uniform(-0.01F, 0.01F);
    std::vector<float> x(static_cast<std::size_t>(kSeconds * rate));
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        x[i] = uniform(random) +
               static_cast<float>(0.5 * std::exp(-6.0 * std::fmod(t, 0.5)) * std::sin(2 * std::numbers::pi * 196.0 * t));
    }
    return x;
}

template <class Work>
double fractionOfDuration(benchmark::State& state, Work work) {
    double fraction = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
        fraction = took.count() / kSeconds;
    }
    return fraction;
}

void LogMelSpectrogramTenMinutes(benchmark::State& state) {
    const auto audio = tenMinutes(BeatThis::sampleRate);
    state.counters["fraction_of_duration"] = fractionOfDuration(state, [&] {
        auto spectrogram = BeatThis::logMelSpectrogram(audio);
        benchmark::DoNotOptimize(spectrogram.data());
    });
}
BENCHMARK(LogMelSpectrogramTenMinutes)->Iterations(3)->Unit(benchmark::kMillisecond);

void BeatStageTenMinutesTinyModel(benchmark::State& state) {
    const auto audio = tenMinutes(44100.0);
    auto model = OnnxBeatModel::create(kModels);
    if (!model.ok()) {
        state.SkipWithError(model.error().message.c_str());
        return;
    }
    state.counters["fraction_of_duration"] = fractionOfDuration(state, [&] {
        const auto spectrogram = BeatThis::logMelSpectrogram(Decimator::decimate(audio));
        const auto frames = static_cast<std::int64_t>(spectrogram.size()) / BeatThis::melBands;
        const auto activations = BeatThis::activations(spectrogram, frames, **model);
        if (!activations.ok()) {
            state.SkipWithError(activations.error().message.c_str());
            return;
        }
        const auto found = BeatThis::result(activations->beat, activations->downbeat);
        const auto beats = Bars::fillGaps(found.beats, 8, 1.6);
        auto downbeats = Bars::downbeats(beats, found.downbeats);
        benchmark::DoNotOptimize(downbeats.data());
    });
}
BENCHMARK(BeatStageTenMinutesTinyModel)->Iterations(3)->Unit(benchmark::kMillisecond);

void SessionCreation(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    const char* names[] = {"beat_this", "chordnet", "htdemucs", "htdemucs_6s"};
    state.SetLabel(names[which]);
    for (auto _ : state) {
        bool ok = false;
        if (which == 0) ok = OnnxBeatModel::create(kModels).ok();
        if (which == 1) ok = OnnxChordModel::create(kModels).ok();
        if (which == 2) ok = OnnxHTDemucsModel::create(kModels / "htdemucs.onnx", HTDemucsConfiguration::fourStems()).ok();
        if (which == 3) ok = OnnxHTDemucsModel::create(kModels / "htdemucs_6s.onnx", HTDemucsConfiguration::sixStems()).ok();
        if (!ok) state.SkipWithError("the session could not be made");
    }
}
BENCHMARK(SessionCreation)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
