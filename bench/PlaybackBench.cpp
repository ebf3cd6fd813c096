// Offline render of six stereo stems through the time-pitch stage at three-quarter speed.
// The "x_realtime" counter is seconds of audio rendered per second of process CPU time.
// Also the sound device's rate conversion alone: one 512-frame device buffer at 48 kHz from 44.1 kHz.

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "app/playback/engine/OfflineStemRender.h"
#include "app/playback/engine/RateConvertingPull.h"
#include "core/audio/StemFile.h"

namespace {

// Two independent benchmarks share the 44.1 kHz source rate. The render benchmark reads stem files
// written once to a temporary folder and reused by its later runs, while the device-buffer
// benchmark needs no files because a small lambda feeds its converter.
constexpr double kRate = 44100;
constexpr double kStemSeconds = 10;
constexpr int kStems = 6;

// Six stems of different material: a chord of sines each, with some noise for transients.
struct StemSet {
    std::filesystem::path folder;
    std::vector<std::filesystem::path> files;

    StemSet() {
        std::string pattern = (std::filesystem::temp_directory_path() / "harmolade-bench-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        // The fixed seed repeats the same noise sequence from run to run, so timings compare like
        // with like.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> noise(-0.02F, 0.02F);
        const auto frames = static_cast<std::int64_t>(kStemSeconds * kRate);
        std::vector<float> samples(static_cast<std::size_t>(2 * frames));
        for (int s = 0; s < kStems; ++s) {
            const double base = 110.0 * (s + 1);
            for (std::int64_t i = 0; i < frames; ++i) {
                const double t = static_cast<double>(i) / kRate;
                // The upper tone sounds only in the first half of each half second, which gives
                // two onsets a second. Stem 0 has 110 Hz steady and 165 Hz switched; with the
                // noise, the peak stays below 0.1 + 0.1 + 0.02 = 0.22.
                const double value = 0.1 * (std::sin(2 * std::numbers::pi * base * t) +
                                            std::sin(2 * std::numbers::pi * base * 1.5 * t) * (std::fmod(t, 0.5) < 0.25 ? 1 : 0));
                samples[static_cast<std::size_t>(2 * i)] = static_cast<float>(value) + noise(random);
                samples[static_cast<std::size_t>(2 * i + 1)] = static_cast<float>(value) + noise(random);
            }
            const auto path = folder / ("stem" + std::to_string(s) + ".caf");
            auto writer = harmolade::StemFileWriter::create(path);
            if (!writer || !writer->appendInterleaved(samples).ok() || !writer->finish().ok()) std::abort();
            files.push_back(path);
        }
    }
    ~StemSet() {
        // The error_code overload reports a failed removal here instead of throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

void renderSixStems(benchmark::State& state) {
    // Built on the first call, before the timed loop, and kept for both speeds, so writing the
    // files is never timed.
    static const StemSet stems;
    harmolade::audio::StemRenderSettings settings;
    // The argument is a percentage: 75 gives a rate of 0.75.
    settings.rate = static_cast<float>(state.range(0)) / 100.0F;
    double seconds = 0;
    for (auto _ : state) {
        std::int64_t frames = 0;
        auto rendered = harmolade::audio::renderStems(stems.files, settings, [&](const float* block, std::int64_t n) {
            benchmark::DoNotOptimize(block);
            frames += n;
        });
        if (!rendered) state.SkipWithError(rendered.error().message.c_str());
        // Counts the frames handed to the callback, not the length of the source.
        seconds += static_cast<double>(frames) / kRate;
    }
    state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}

void convertOneDeviceBuffer(benchmark::State& state) {
    harmolade::audio::RateConvertingPull converter(kRate, 48000, 512, [](float* interleaved, std::int64_t frames, double) {
        // The source is deliberately cheap, a repeating ramp from 0 to 0.06, so it adds little to
        // the converter's time.
        for (std::int64_t i = 0; i < 2 * frames; ++i) interleaved[i] = 0.01F * static_cast<float>(i % 7);
    });
    std::vector<float> out(2 * 512);
    double host = 0;
    for (auto _ : state) {
        converter.fill(out.data(), 512, host);
        // Each fill moves the host time on by one buffer, 512 / 48000 = about 10.7 ms, as for
        // consecutive device callbacks.
        host += 512 / 48000.0;
        benchmark::DoNotOptimize(out.data());
    }
}

}  // namespace

BENCHMARK(convertOneDeviceBuffer)->Unit(benchmark::kMicrosecond);
// Process CPU time includes work done on other threads, and the rate counter divides by it.
BENCHMARK(renderSixStems)->Arg(75)->Arg(100)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
