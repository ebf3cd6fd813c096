// Chord decoding of a ten-minute song: 25,840 frames at 512 / 22,050 s over the 301-chord vocabulary.

#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/chords/ChordDecoder.h"

namespace {

using namespace harmolade;

constexpr double kHop = 512.0 / 22050.0;
constexpr int kTenMinutesOfFrames = 25840;

// Fills each head with one row of class probabilities per frame, every row summing to 1. The seed
// is fixed, so each run decodes the same input.
ChordProbabilities randomProbabilities(int frames) {
    std::mt19937 random(1);
    // A shape below 1 gives many small values and a few large ones, so the normalised rows are
    // uneven rather than flat.
    std::gamma_distribution<float> spread(0.5F);
    ChordProbabilities p;
    p.frames = frames;
    auto fill = [&](std::vector<float>& head, int classes) {
        head.resize(static_cast<std::size_t>(frames) * static_cast<std::size_t>(classes));
        for (std::size_t row = 0; row < head.size(); row += static_cast<std::size_t>(classes)) {
            float sum = 0;
            // Stores each draw and adds it to the sum in one step. The small constant keeps every
            // entry above zero, so the division below never meets a zero sum.
            for (int c = 0; c < classes; ++c) sum += head[row + static_cast<std::size_t>(c)] = spread(random) + 1e-6F;
            for (int c = 0; c < classes; ++c) head[row + static_cast<std::size_t>(c)] /= sum;
        }
    };
    fill(p.triad, ChordDecoder::kTriadClasses);
    fill(p.bass, ChordDecoder::kBassClasses);
    fill(p.seventh, ChordDecoder::kSeventhClasses);
    fill(p.ninth, ChordDecoder::kNinthClasses);
    fill(p.eleventh, ChordDecoder::kEleventhClasses);
    fill(p.thirteenth, ChordDecoder::kThirteenthClasses);
    return p;
}

void BM_DecodeTenMinutes(benchmark::State& state) {
    const ChordProbabilities p = randomProbabilities(kTenMinutesOfFrames);
    std::vector<ChordDecoder::Beat> beats;
    // Argument 0 decodes with an empty beat list, 1 with 1,200 beats from 0.25 s to 599.75 s, each
    // numbered 1 to 4 within its bar.
    if (state.range(0) != 0) {
        // 120 beats per minute in 4/4.
        for (int i = 0; i < 1200; ++i) beats.push_back({0.25 + 0.5 * i, i % 4 + 1});
    }
    for (auto _ : state) benchmark::DoNotOptimize(ChordDecoder::decode(p, beats, kHop));
    // Items are frames, so the reported rate is frames decoded per second.
    state.SetItemsProcessed(state.iterations() * kTenMinutesOfFrames);
}
BENCHMARK(BM_DecodeTenMinutes)->Arg(0)->Arg(1)->ArgName("beats")->Unit(benchmark::kMillisecond);

}  // namespace
