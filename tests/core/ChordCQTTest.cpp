#include "core/chords/ChordCQT.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace harmolade;

namespace {

constexpr double kCqtRate = ChordCQT::sampleRate;

// Sines of equal amplitude at the given frequencies, `seconds` long at 22,050 Hz.
std::vector<float> sines(const std::vector<double>& frequencies, double seconds, double amplitude = 0.2) {
    std::vector<float> x(static_cast<std::size_t>(seconds * kCqtRate));
    for (std::size_t i = 0; i < x.size(); ++i) {
        double v = 0;
        for (double f : frequencies) v += amplitude * std::sin(2 * std::numbers::pi * f * static_cast<double>(i) / kCqtRate);
        x[i] = static_cast<float>(v);
    }
    return x;
}

// The output bin with the most energy summed over all frames.
int loudestBin(const ChordCQT::Result& result) {
    std::vector<double> energy(ChordCQT::binCount);
    for (int t = 0; t < result.frames; ++t)
        for (int b = 0; b < ChordCQT::binCount; ++b)
            energy[static_cast<std::size_t>(b)] += result.values[static_cast<std::size_t>(t * ChordCQT::binCount + b)];
    return static_cast<int>(std::max_element(energy.begin(), energy.end()) - energy.begin());
}

// Indices of the non-zero samples of a kernel buffer: first and last.
std::pair<int, int> occupied(const ChordCQT::TimeKernel& kernel) {
    int first = -1;
    int last = -1;
    for (std::size_t i = 0; i < kernel.real.size(); ++i) {
        if (kernel.real[i] == 0.0F && kernel.imag[i] == 0.0F) continue;
        if (first < 0) first = static_cast<int>(i);
        last = static_cast<int>(i);
    }
    return {first, last};
}

}  // namespace

TEST(ChordCQT, SilenceAndEmptyInputGiveZeroFramesEveryHopAndNoTuning) {
    for (std::size_t n : {0u, 1u, 511u, 512u, 513u, 22050u}) {
        SCOPED_TRACE(n);
        const std::vector<float> silence(n, 0.0F);
        const auto result = ChordCQT::compute(silence);
        EXPECT_EQ(result.frames, static_cast<int>(n / 512 + 1));
        EXPECT_EQ(result.values.size(), static_cast<std::size_t>(result.frames) * 252);
        EXPECT_TRUE(std::all_of(result.values.begin(), result.values.end(), [](float v) { return v == 0.0F; }));
        EXPECT_EQ(result.tuning, 0.0);
    }
}

TEST(ChordCQT, SoundOfAnyLengthGivesAFrameEveryHop) {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> noise(-0.5F, 0.5F);
    for (std::size_t n : {1u, 511u, 512u, 1023u, 1024u, 1025u, 44100u}) {
        SCOPED_TRACE(n);
        std::vector<float> x(n);
        for (float& v : x) v = noise(random);
        const auto result = ChordCQT::compute(x);
        EXPECT_EQ(result.frames, static_cast<int>(n / 512 + 1));
        EXPECT_EQ(result.values.size(), static_cast<std::size_t>(result.frames) * 252);
        EXPECT_TRUE(std::all_of(result.values.begin(), result.values.end(), [](float v) { return std::isfinite(v) && v >= 0; }));
    }
}

TEST(ChordCQT, BinFrequenciesStartAtC1AndFollowTheTuning) {
    EXPECT_NEAR(ChordCQT::lowestFrequency(), 23.12465141947715, 1e-12);
    const auto reference = ChordCQT::binFrequencies(0.0);
    ASSERT_EQ(reference.size(), 288u);
    EXPECT_NEAR(reference[18], 32.703195662574835, 1e-9) << "output bin 0 is C1";
    EXPECT_NEAR(reference[18 + 135], 440.0, 1e-9) << "output bin 135 is A4";
    EXPECT_NEAR(reference[18 + 251], 4106.18, 0.01) << "the last output bin";
    for (double tuning : {-0.5, 0.2, 0.49}) {
        SCOPED_TRACE(tuning);
        const auto shifted = ChordCQT::binFrequencies(tuning);
        for (std::size_t j = 0; j < shifted.size(); ++j)
            EXPECT_NEAR(shifted[j] / reference[j], std::exp2(tuning / 36), 1e-12);
    }
}

TEST(ChordCQT, ReferenceTuningSplitsIntoSevenFullOctavesAndFiftyShortBins) {
    const auto frequencies = ChordCQT::binFrequencies(0.0);
    ASSERT_EQ(ChordCQT::longBinCount(frequencies), 238);
    const auto plan = ChordCQT::fullPlan(std::span<const double>(frequencies).first(238));
    EXPECT_EQ(plan.octaves, 7);
    EXPECT_EQ(plan.earlyHalvings, 1);
    EXPECT_NEAR(plan.cutoff, 2249.48, 0.01);

    // The top full octave runs at 11,025 Hz and the short bins at 22,050 Hz on 1,024 points.
    const std::span<const double> all(frequencies);
    EXPECT_EQ(ChordCQT::kernels(all.subspan(202, 36), 11025.0).fftSize, 512);
    EXPECT_EQ(ChordCQT::kernels(all.subspan(0, 22), 11025.0 / 64).fftSize, 512);
    EXPECT_EQ(ChordCQT::kernels(all.subspan(238), kCqtRate, 1024).fftSize, 1024);

    // Kernels follow the tuning: sharp enough, bin 237 becomes short too.
    EXPECT_EQ(ChordCQT::longBinCount(ChordCQT::binFrequencies(0.49)), 237);
}

TEST(ChordCQT, KernelsSitCentredInTheirPowerOfTwoBuffer) {
    const auto frequencies = ChordCQT::binFrequencies(0.0);
    const double alpha = 0.019251709410302482;
    for (double a : ChordCQT::relativeBandwidths(frequencies)) EXPECT_NEAR(a, alpha, 1e-12);

    // The lowest bin of the top full octave at 11,025 Hz: L = 506.67, so m = 507 samples at offsets
    // −254 … 252 from index 2 of 512; the window is 0 at its first sample, so index 3 is the first
    // non-zero one.
    EXPECT_NEAR(frequencies[202], 1130.28, 0.01);
    EXPECT_NEAR(ChordCQT::kernelLength(frequencies[202], alpha, 11025.0), 506.67, 0.01);
    const auto full = ChordCQT::timeKernel(frequencies[202], alpha, 11025.0, 512, 512);
    ASSERT_EQ(full.real.size(), 512u);
    EXPECT_EQ(occupied(full), std::make_pair(3, 508));

    // The lowest short bin has the same length at 22,050 Hz and is placed in the first 512 samples
    // of its 1,024-point buffer.
    EXPECT_NEAR(frequencies[238], 2260.57, 0.01);
    const auto shortKernel = ChordCQT::timeKernel(frequencies[238], alpha, kCqtRate, 512, 1024);
    ASSERT_EQ(shortKernel.real.size(), 1024u);
    EXPECT_EQ(occupied(shortKernel), std::make_pair(3, 508));
}

TEST(ChordCQT, SparsifyDropsTheSmallestPercentOfTheMass) {
    struct Case {
        std::vector<float> re, im;
        std::vector<int> kept;
    };
    const Case cases[] = {
        {{3, 0.01F, 4, 0.02F, 0}, {0, 0, 0, 0, 0}, {0, 2}},
        {{0, 3, 0}, {4, 0, 0.5F}, {0, 1, 2}},  // 0.5 of 7.5 is more than 1 %
        {{0, 0, 0}, {0, 0, 0}, {0, 1, 2}},     // no mass: the smallest magnitude is the threshold
        {{}, {}, {}},
    };
    for (const auto& c : cases) {
        const auto row = ChordCQT::sparsify(c.re, c.im, 0.01);
        EXPECT_EQ(row.index, c.kept);
        ASSERT_EQ(row.re.size(), c.kept.size());
        for (std::size_t i = 0; i < c.kept.size(); ++i) {
            EXPECT_EQ(row.re[i], c.re[static_cast<std::size_t>(c.kept[i])]);
            EXPECT_EQ(row.im[i], c.im[static_cast<std::size_t>(c.kept[i])]);
        }
    }
}

TEST(ChordCQT, HannWindowIsPeriodic) {
    EXPECT_EQ(ChordCQT::hannWindow(4), (std::vector<float>{0.0F, 0.5F, 1.0F, 0.5F}));
    EXPECT_TRUE(ChordCQT::hannWindow(0).empty());
    EXPECT_EQ(ChordCQT::hannWindow(1), std::vector<float>{0.0F});
}

TEST(ChordCQT, PitchTuningIsTheFullestCellOfDistancesFromTheGrid) {
    const auto detuned = [](double bins) { return 440.0 * std::exp2(bins / 36); };
    struct Case {
        std::vector<double> frequencies;
        double tuning;
    };
    const Case cases[] = {
        {{440.0}, 0.0},
        {{detuned(0.5)}, -0.5},  // half a bin above wraps to half a bin below
        {{0.0, -3.0, 440.0}, 0.0},
        {{0.0, -1.0}, 0.0},  // nothing to count
        {{}, 0.0},
        {{detuned(0.205), detuned(0.205) * 2, detuned(-0.3)}, 0.2},
        {{detuned(0.305), detuned(0.105)}, 0.1},  // a tie: the lowest cell
        {{detuned(-0.495)}, -0.5},
        {{detuned(0.495)}, 0.49},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.frequencies));
        EXPECT_NEAR(ChordCQT::pitchTuning(c.frequencies), c.tuning, 1e-12);
    }
}

TEST(ChordCQT, TuningOfDetunedSines) {
    EXPECT_EQ(ChordCQT::estimateTuning({}), 0.0);
    EXPECT_EQ(ChordCQT::estimateTuning(std::vector<float>(5000, 0.0F)), 0.0);

    const double sharp = std::exp2(0.2 / 36);
    const std::vector<double> notes = {440.0, 554.37, 659.26, 880.0, 1318.51, 1760.0};
    std::vector<double> detuned;
    for (double f : notes) detuned.push_back(f * sharp);
    EXPECT_NEAR(ChordCQT::estimateTuning(sines(detuned, 1.0)), 0.2, 0.05);
    EXPECT_NEAR(ChordCQT::estimateTuning(sines(notes, 1.0)), 0.0, 0.05);
}

TEST(ChordCQT, EnergyOutside150HzTo4kHzNeverMovesTheTuning) {
    const auto inside = sines({440.0 * std::exp2(0.2 / 36), 660.0 * std::exp2(0.2 / 36)}, 1.0);
    const double alone = ChordCQT::estimateTuning(inside);
    // Detuned by a third of a bin, just below 150 Hz and above 4 kHz.
    for (double outside : {60.0 * std::exp2(-0.33 / 36), 130.0 * std::exp2(-0.33 / 36), 4500.0 * std::exp2(-0.33 / 36)}) {
        SCOPED_TRACE(outside);
        const auto extra = sines({outside}, 1.0, 0.3);
        std::vector<float> mixed(inside.size());
        for (std::size_t i = 0; i < mixed.size(); ++i) mixed[i] = inside[i] + extra[i];
        EXPECT_EQ(ChordCQT::estimateTuning(mixed), alone);
        EXPECT_EQ(ChordCQT::estimateTuning(extra), 0.0) << "alone it has no peak in range";
    }
}

TEST(ChordCQT, SinesPeakAtTheirBinOnEveryPath) {
    // C1 in the lowest full octave, A1 in the next, A4 in the middle, A6 in the top full octave, A7
    // among the short bins; output bin 0 is C1 and bin 135 A4.
    struct Case {
        double frequency;
        int bin;
    };
    for (const Case c : {Case{32.703195662574835, 0}, Case{55.0, 27}, Case{440.0, 135}, Case{1760.0, 207}, Case{3520.0, 243}}) {
        SCOPED_TRACE(c.frequency);
        const auto result = ChordCQT::compute(sines({c.frequency}, 3.0));
        EXPECT_NEAR(result.tuning, 0.0, 0.05);
        EXPECT_EQ(loudestBin(result), c.bin);
    }
}

TEST(ChordCQT, FullTransformLevelsFallBySqrtTwoPerOctave) {
    // The kernels' normalisation by 1/√L and the gains of the halvings keep a fixed relation between
    // octaves: a sine of the same amplitude one octave up peaks √2 lower.
    std::vector<float> peaks;
    for (double f : {55.0, 110.0, 220.0, 440.0, 880.0, 1760.0}) {
        const auto result = ChordCQT::compute(sines({f}, 3.0), 0.0);
        const int t = result.frames / 2;
        peaks.push_back(*std::max_element(result.values.begin() + t * 252, result.values.begin() + (t + 1) * 252));
    }
    for (std::size_t i = 1; i < peaks.size(); ++i) EXPECT_NEAR(peaks[i - 1] / peaks[i], std::sqrt(2.0), 0.01) << i;
}

TEST(ChordCQT, EveryBinSeesAClickInTheSameFrame) {
    // Frame t is centred on sample 512 t in every octave and in the short bins alike.
    std::vector<float> x(4 * 22050);
    x[2 * 22050] = 1.0F;  // frame 86.13
    const auto result = ChordCQT::compute(x, 0.0);
    for (int b = 0; b < 252; ++b) {
        int loudest = 0;
        for (int t = 1; t < result.frames; ++t)
            if (result.values[static_cast<std::size_t>(t * 252 + b)] > result.values[static_cast<std::size_t>(loudest * 252 + b)])
                loudest = t;
        EXPECT_EQ(loudest, 86) << "bin " << b;
    }
}

TEST(ChordCQT, AGivenTuningIsUsedAsItIs) {
    // The sine sits 0.3 bins sharp of A4: with that tuning given, bin 135 is centred on it.
    const auto x = sines({440.0 * std::exp2(0.3 / 36)}, 1.0);
    const auto given = ChordCQT::compute(x, 0.3);
    EXPECT_EQ(given.tuning, 0.3);
    EXPECT_EQ(loudestBin(given), 135);

    const double estimate = ChordCQT::estimateTuning(x);
    EXPECT_NE(estimate, 0.3);
    const auto estimated = ChordCQT::compute(x);
    EXPECT_EQ(estimated.tuning, estimate);
    EXPECT_EQ(estimated, ChordCQT::compute(x, estimate));
    EXPECT_NE(estimated.values, given.values);
}

TEST(ChordCQT, ComputeJoinsTheFullAndShortTransforms) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> noise(-0.5F, 0.5F);
    std::vector<float> x(30000);
    for (float& v : x) v = noise(random);
    const auto frequencies = ChordCQT::binFrequencies(0.0);
    const std::span<const double> all(frequencies);
    const auto full = ChordCQT::fullCQT(x, all.first(238));
    const auto shortBins = ChordCQT::pseudoCQT(x, all.subspan(238));
    const auto result = ChordCQT::compute(x, 0.0);
    ASSERT_EQ(result.frames, shortBins.frames);
    ASSERT_GE(full.frames, result.frames);
    for (int t = 0; t < result.frames; ++t) {
        for (int b = 0; b < 252; ++b) {
            const int u = b + 18;
            const float expected = u < 238 ? full.values[static_cast<std::size_t>(u * full.frames + t)]
                                           : shortBins.values[static_cast<std::size_t>((u - 238) * shortBins.frames + t)];
            ASSERT_EQ(result.values[static_cast<std::size_t>(t * 252 + b)], expected) << t << ", " << b;
        }
    }
}

TEST(ChordCQT, ConcurrentCallsAgree) {
    const auto x = sines({220.0, 277.18, 329.63}, 0.5);
    const auto expected = ChordCQT::compute(x);
    std::vector<ChordCQT::Result> results(4);
    std::vector<std::thread> threads;
    for (auto& r : results) threads.emplace_back([&x, &r] { r = ChordCQT::compute(x); });
    for (auto& t : threads) t.join();
    for (const auto& r : results) EXPECT_EQ(r, expected);
}
