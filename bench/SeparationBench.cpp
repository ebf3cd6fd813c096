// The separator's own cost, without a network: an identity model (the input divided among the four
// sources, an empty frequency branch) over 1 and 10 minutes, as a fraction of the audio's duration;
// its peak memory for the two lengths; and decoding a 10-minute mp3 into the source's temporary
// file. Run by hand: build/bench/bench_separation

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <vector>

#include "bench/PeakMemory.h"
#include "bench/TenMinuteRecording.h"
#include "bench/WorkFolder.h"
#include "core/audio/AudioFilePCMSource.h"
#include "core/separation/HTDemucsConfiguration.h"
#include "core/separation/StemSeparator.h"
#include "tests/support/IdentitySeparationModel.h"

namespace {

namespace fs = std::filesystem;
using namespace harmolade;
using bench::peakMiBOf;
using bench::workFolder;

// Relates the time and memory of separation, and the time of mp3 decoding, to the length of the
// audio. Both separation benchmarks call separate(), which builds a new source, model, separator
// and sink for each run, so no object carries over from one run to the next. kRate turns minutes
// into frames for those runs and frames back into seconds for the reported fractions, so it has to
// equal the rate the decoder is opened with.
constexpr std::int64_t kRate = 44100;

// Stereo tones of any length without holding them: one second computed once, repeated.
class ToneSource final : public PCMSource {
public:
    // second_ holds the channels one after the other, not interleaved: 44,100 samples at 220 Hz,
    // then 44,100 at 330 Hz. Both frequencies are whole numbers, so each tone ends the second
    // where it began and repeats without a jump.
    explicit ToneSource(std::int64_t frames) : frames_(frames), second_(2 * kRate) {
        for (std::int64_t i = 0; i < kRate; ++i) {
            const double t = static_cast<double>(i) / kRate;
            second_[static_cast<std::size_t>(i)] = static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * 220 * t));
            second_[static_cast<std::size_t>(kRate + i)] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 330 * t));
        }
    }
    std::int64_t frameCount() const override { return frames_; }
    std::int64_t channelCount() const override { return 2; }
    Result<std::vector<float>> read(std::int64_t start, std::int64_t count) override {
        std::vector<float> out(static_cast<std::size_t>(2 * count), 0.0F);
        // Samples outside the recording stay zero. With start = -100 and count = 300, k begins at
        // 100, which reads frame 0, and the first 100 samples of each channel are silent.
        // Beginning there also keeps the remainder below from going negative.
        for (std::int64_t c = 0; c < 2; ++c)
            for (std::int64_t k = std::max<std::int64_t>(0, -start); k < count && start + k < frames_; ++k)
                out[static_cast<std::size_t>(c * count + k)] = second_[static_cast<std::size_t>(c * kRate + (start + k) % kRate)];
        return out;
    }

private:
    std::int64_t frames_;
    std::vector<float> second_;
};

class DiscardingSink final : public StemSink {
public:
    Result<void> write(const std::vector<std::vector<float>>&, std::int64_t count) override {
        frames += count;
        return {};
    }
    std::int64_t frames = 0;
};

// True only if the run succeeds and the sink has received as many frames as the source holds, so
// output cut short or padded counts as a failure.
bool separate(std::int64_t frames) {
    ToneSource source(frames);
    DiscardingSink sink;
    StemSeparator separator(std::make_shared<test::IdentitySeparationModel>(), 0.25, true);
    return separator.run(source, sink).ok() && sink.frames == frames;
}

void SeparationPeakMemory(benchmark::State& state) {
    const std::int64_t frames = state.range(0) * 60 * kRate;
    double peak = 0;
    for (auto _ : state) peak = peakMiBOf([&] { return separate(frames); });
    state.counters["peak_MiB"] = peak;
}
BENCHMARK(SeparationPeakMemory)->ArgName("minutes")->Arg(1)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);

void SeparatorOverhead(benchmark::State& state) {
    const std::int64_t frames = state.range(0) * 60 * kRate;
    double fraction = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        if (!separate(frames)) state.SkipWithError("separation failed");
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
        // The time includes building the tones and the model, since separate() does both. One
        // minute of audio handled in 3 s gives 0.05.
        fraction = took.count() / (static_cast<double>(frames) / kRate);
    }
    state.counters["fraction_of_duration"] = fraction;
}
BENCHMARK(SeparatorOverhead)->ArgName("minutes")->Arg(1)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);

void DecodeMp3ToTemporaryFile(benchmark::State& state) {
    // Fetched before the loop, so that making the mp3 stays out of the timing.
    const auto& mp3 = bench::tenMinuteMp3();
    if (mp3.empty()) {
        state.SkipWithError("ffmpeg could not make the mp3");
        return;
    }
    double fraction = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        auto source = AudioFilePCMSource::open(mp3, 44100, workFolder());
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
        // The duration comes from the decoded frames. Each round overwrites the fraction, so the
        // counter shows the last successful one.
        if (!source.ok()) state.SkipWithError(source.error().message.c_str());
        else fraction = took.count() / (static_cast<double>(source->frameCount()) / kRate);
    }
    state.counters["fraction_of_duration"] = fraction;
}
BENCHMARK(DecodeMp3ToTemporaryFile)->Iterations(3)->Unit(benchmark::kSecond);

}  // namespace
