/*
 * Checks a low-pass filter that halves the sample rate against a slow reference sum. That
 * reference, direct(), takes its coefficients from Decimator::taps() too, so agreement with it
 * proves the summing and the edge handling but not the coefficients. These are covered separately,
 * by their symmetry, sum and centre value and by the gain measured on sines. The last test runs
 * the filter from several threads at once.
 */
#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/dsp/Decimator.h"

using namespace harmolade;

namespace {

// out[n] = Σp x[2n + p − 174]·h[p], zeros beyond both ends, summed directly.
std::vector<double> direct(const std::vector<float>& x) {
    const auto& h = Decimator::taps();
    const auto count = static_cast<long>(x.size());
    // Rounds up, as there is one output per even input index: 5 samples give outputs at 0, 2 and
    // 4.
    std::vector<double> out(static_cast<std::size_t>((count + 1) / 2));
    for (long n = 0; n < static_cast<long>(out.size()); ++n) {
        double sum = 0;
        for (long p = 0; p < Decimator::tapCount; ++p) {
            // 174 is the middle of the 349 taps, so output n is centred on x[2n]. The index is
            // signed because it starts below zero: n = 0, p = 0 gives -174.
            const long i = 2 * n + p - 174;
            if (i >= 0 && i < count)
                sum += static_cast<double>(x[static_cast<std::size_t>(i)]) * h[static_cast<std::size_t>(p)];
        }
        out[static_cast<std::size_t>(n)] = sum;
    }
    return out;
}

}  // namespace

TEST(Decimator, TapsAreALinearPhaseLowPassWithUnityGain) {
    const auto& h = Decimator::taps();
    ASSERT_EQ(h.size(), 349U);
    EXPECT_NEAR(std::accumulate(h.begin(), h.end(), 0.0), 1.0, 1e-6);
    for (std::size_t i = 0; i < h.size(); ++i) EXPECT_EQ(h[i], h[348 - i]) << i;
    EXPECT_EQ(std::max_element(h.begin(), h.end()) - h.begin(), 174);
    EXPECT_NEAR(h[174], 0.47825, 1e-4) << "the ideal centre value, barely changed by normalising";
    EXPECT_LT(std::abs(h[0]), 1e-6) << "the Kaiser window takes the ends almost to zero";
    EXPECT_EQ(&Decimator::taps(), &h) << "designed once";
}

TEST(Decimator, ShortInputs) {
    const auto& h = Decimator::taps();
    EXPECT_TRUE(Decimator::decimate({}).empty());
    const std::vector<float> one = Decimator::decimate(std::vector<float>{0.8F});
    ASSERT_EQ(one.size(), 1U);
    EXPECT_FLOAT_EQ(one[0], 0.8F * h[174]);

    struct Case {
        std::vector<float> input;
        std::size_t outputs;
    };
    for (const Case& c :
         std::vector<Case>{{{0.5F, -1.0F}, 1}, {{0.5F, -1.0F, 2.0F}, 2}, {{1, 2, 3, 4}, 2}, {{1, 2, 3, 4, 5}, 3}}) {
        SCOPED_TRACE(c.input.size());
        const auto out = Decimator::decimate(c.input);
        ASSERT_EQ(out.size(), c.outputs);
        const auto expected = direct(c.input);
        for (std::size_t n = 0; n < out.size(); ++n) EXPECT_NEAR(out[n], expected[n], 1e-6);
    }
    const auto three = Decimator::decimate(std::vector<float>{0.5F, -1.0F, 2.0F});
    // Sample i meets tap i − 2n + 174, so the first output uses taps 174 to 176 and the second,
    // two samples on, 172 to 174.
    EXPECT_NEAR(three[0], 0.5F * h[174] - 1.0F * h[175] + 2.0F * h[176], 1e-7);
    EXPECT_NEAR(three[1], 0.5F * h[172] - 1.0F * h[173] + 2.0F * h[174], 1e-7);
}

TEST(Decimator, MatchesTheDirectFilterOnLongInputs) {
    for (const std::size_t count : {999U, 2048U, 5001U}) {
        SCOPED_TRACE(count);
        std::mt19937 random(static_cast<unsigned>(count));
        std::uniform_real_distribution<float> uniform(-1.0F, 1.0F);
        std::vector<float> x(count);
        for (float& v : x) v = uniform(random);
        const auto out = Decimator::decimate(x);
        const auto expected = direct(x);
        ASSERT_EQ(out.size(), expected.size());
        for (std::size_t n = 0; n < out.size(); ++n) ASSERT_NEAR(out[n], expected[n], 2e-6) << n;
    }
}

TEST(Decimator, ConstantStaysConstantAwayFromTheEnds) {
    const std::vector<float> x(10001, 0.7F);
    const auto out = Decimator::decimate(x);
    ASSERT_EQ(out.size(), 5001U);
    for (std::size_t n = 0; n < out.size(); ++n) {
        const std::size_t centre = 2 * n;
        // The whole filter lies over the signal only for n from 87 to 4913.
        if (centre >= 174 && centre + 174 <= 10000) {
            ASSERT_NEAR(out[n], 0.7F, 1e-6) << n;
        }
    }
    // At either end only the centre tap and one side of the filter lie over the signal.
    const auto& h = Decimator::taps();
    // The half sum includes the centre tap: (1 + 0.478) / 2 ≈ 0.739, so about 0.517 here. The odd
    // length puts the last output exactly on the last sample, which makes both ends mirror images.
    const double oneSide = 0.7 * std::accumulate(h.begin() + 174, h.end(), 0.0);
    EXPECT_NEAR(out.front(), oneSide, 1e-6);
    EXPECT_NEAR(out.back(), oneSide, 1e-6);
}

TEST(Decimator, PassesTheBandAndStopsWhatWouldAlias) {
    struct Case {
        double frequency;
        double minGain;
        double maxGain;
    };
    // The output rate is 22050 Hz, so anything above 11025 Hz folds back: 12000 Hz would show up
    // at 10050 Hz and 18000 Hz at 4050 Hz.
    for (const Case& c :
         {Case{1000, 0.999, 1.001}, Case{9000, 0.99, 1.01}, Case{12000, 0, 1e-4}, Case{18000, 0, 1e-5}}) {
        SCOPED_TRACE(c.frequency);
        std::vector<float> x(44100);
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = static_cast<float>(std::sin(2 * std::numbers::pi * c.frequency * static_cast<double>(i) / 44100.0));
        const auto out = Decimator::decimate(x);
        double peak = 0;
        // Leaves out the ends, where the filter reaches past the signal for 87 outputs and would
        // disturb the peak.
        for (std::size_t n = 1000; n + 1000 < out.size(); ++n)
            peak = std::max(peak, std::abs(static_cast<double>(out[n])));
        EXPECT_GE(peak, c.minGain);
        EXPECT_LE(peak, c.maxGain);
    }
}

TEST(Decimator, ThreadsSharingTheFirstUseGetTheSameTaps) {
    std::vector<float> x(4001);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(std::sin(0.01 * static_cast<double>(i)));
    std::vector<std::vector<float>> results(8);
    std::vector<std::thread> threads;
    // Each thread writes only its own, already allocated element, so no lock is needed; t is
    // copied because the loop goes on changing it.
    for (std::size_t t = 0; t < results.size(); ++t)
        threads.emplace_back([&x, &results, t] { results[t] = Decimator::decimate(x); });
    for (auto& thread : threads) thread.join();
    for (const auto& r : results) EXPECT_EQ(r, results[0]);
}
