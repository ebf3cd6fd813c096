/*
 * Checks the alignment of tab onsets with recorded stems, first step by step and then as a whole.
 * One side turns note times into a smoothed density, the other turns audio into an activity curve,
 * both at 20 frames per second here. The two are correlated at many lags, and the best lag is then
 * refined to a finer offset. A separate onset envelope uses 10 ms frames. The sign is the same
 * throughout: tab time is recording time plus offset, so a late recording has a negative offset.
 * Parts and stems are paired by name.
 */
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "core/alignment/TabAligner.h"
#include "tests/support/TestStems.h"

using namespace harmolade;

namespace {

constexpr double kAlignerRate = 44100;

std::vector<float> bursts(double seconds, const std::vector<double>& times) {
    return test::burstsAt(seconds, times, kAlignerRate);
}

// The end is exclusive, so 0 to 10 gives 20 times. Steps of 0.5 are exact in binary and do not
// drift.
std::vector<double> everyHalfSecond(double from, double to) {
    std::vector<double> times;
    for (double t = from; t < to; t += 0.5) times.push_back(t);
    return times;
}

}  // namespace

TEST(TabAligner, EnvelopeFramesPerWholeHop) {
    struct Case {
        std::size_t samples;
        double rate;
        std::size_t frames;
    };
    // The hop is a hundredth of the rate in whole samples: 441 at 44,100 Hz, so 44,099 samples
    // hold 99 whole hops. 881 samples hold just one hop and give nothing; two are needed. At 99 Hz
    // the hop would be zero samples, and a zero or NaN rate has no hop either.
    for (const Case& c : {Case{44100, 44100, 100}, Case{44099, 44100, 99}, Case{882, 44100, 2}, Case{881, 44100, 0},
                          Case{48000, 48000, 100}, Case{0, 44100, 0}, Case{1000, 100, 1000}, Case{1000, 99, 0},
                          Case{1000, 0, 0}, Case{1000, std::nan(""), 0}}) {
        SCOPED_TRACE(testing::Message() << c.samples << " samples at " << c.rate);
        std::vector<float> samples(c.samples, 0.1F);
        EXPECT_EQ(TabAligner::onsetEnvelope(samples, c.rate).size(), c.frames);
    }
}

TEST(TabAligner, EnvelopeOfSilenceAndOfOneClick) {
    const auto silence = TabAligner::onsetEnvelope(std::vector<float>(44100, 0.0F), kAlignerRate);
    ASSERT_EQ(silence.size(), 100U);
    // Silence has a standard deviation of zero, so scaling by it would give NaN; the comparison
    // with zero would catch that.
    EXPECT_TRUE(std::all_of(silence.begin(), silence.end(), [](float v) { return v == 0.0F; }));

    std::vector<float> click(2 * 44100, 0.0F);
    // The click fills exactly hop 120, which starts at 1.2 s.
    for (std::size_t i = 441 * 120; i < 441 * 121; ++i) click[i] = 0.8F;
    const auto envelope = TabAligner::onsetEnvelope(click, kAlignerRate);
    ASSERT_EQ(envelope.size(), 200U);
    EXPECT_EQ(std::max_element(envelope.begin(), envelope.end()) - envelope.begin(), 120);
    // A lone spike among 200 frames scaled to unit deviation would stand at 200/√199 ≈ 14.2, so 10
    // leaves room for some spread to neighbouring frames.
    EXPECT_GT(envelope[120], 10.0F);
    EXPECT_TRUE(std::all_of(envelope.begin(), envelope.end(), [](float v) { return v >= 0.0F; }));
    double sum = 0, squares = 0;
    for (const float v : envelope) sum += v;
    for (const float v : envelope) squares += (v - sum / 200) * (v - sum / 200);
    // The envelope is scaled but not centred: its values stay at or above zero, so its mean is
    // positive.
    EXPECT_NEAR(std::sqrt(squares / 200), 1.0, 1e-5) << "unit standard deviation";
}

TEST(TabAligner, SmoothingAndItsParts) {
    // An impulse shows the Hann weights divided by their sum: 6 for 11 taps, 11 for 21.
    for (const auto& [width, total] : {std::pair{11, 6.0}, std::pair{21, 11.0}}) {
        std::vector<double> impulse(41, 0.0);
        // The impulse has 20 values on either side, more than the 10 the wider window reaches, so
        // no weight is cut off at an end.
        impulse[20] = 1.0;
        const auto smooth = TabAligner::hannSmooth(impulse, width);
        ASSERT_EQ(smooth.size(), 41U);
        EXPECT_NEAR(std::accumulate(smooth.begin(), smooth.end(), 0.0), 1.0, 1e-12);
        EXPECT_NEAR(smooth[20], 1.0 / total, 1e-12) << width;
        for (int k = 1; k <= width / 2; ++k) EXPECT_NEAR(smooth[20 - k], smooth[20 + k], 1e-15);
    }
    // Ends fade: the full weight sum divides also where the window is cut short.
    const auto ones = TabAligner::hannSmooth(std::vector<double>(30, 1.0), 11);
    EXPECT_NEAR(ones[15], 1.0, 1e-12);
    // At the first value only the centre weight and the five on its right apply: (1 + 2.5) / 6 ≈
    // 0.58.
    EXPECT_LT(ones[0], 0.6);

    // The moving average always divides by its width.
    const auto mean = TabAligner::movingAverage(std::vector<double>(100, 1.0), 50);
    EXPECT_DOUBLE_EQ(mean[50], 1.0);
    // An even width cannot be centred: the window runs from 25 values before to 24 after. Index 0
    // therefore sees 25 ones and index 99 sees 26.
    EXPECT_DOUBLE_EQ(mean[0], 25.0 / 50);
    EXPECT_DOUBLE_EQ(mean[99], 26.0 / 50);

    EXPECT_EQ(TabAligner::rectifiedExcess(std::vector<double>{1, 2, 3}, std::vector<double>{2, 2, 2}),
              (std::vector<double>{0, 0, 1}));

    std::vector<double> levels(101);
    // Filled from the back, the levels run from 100 down to 0, so the percentile has to order them
    // itself. Its index is ⌊0.95 · 100⌋ = 95.
    std::iota(levels.rbegin(), levels.rend(), 0.0);
    EXPECT_EQ(TabAligner::percentile(levels, 0.95), 95.0);
    EXPECT_EQ(TabAligner::percentile({7.0}, 0.95), 7.0);
    EXPECT_EQ(TabAligner::percentile({1.0, 2.0, 3.0, 4.0}, 0.95), 3.0) << "⌊0.95 · 3⌋ = 2";
}

TEST(TabAligner, NoteDensityFramesAndReach) {
    const std::vector<double> one{1.0};
    const auto density = TabAligner::noteDensity(one, 1201, 20);
    ASSERT_EQ(density.size(), 1201U);
    // 1.0 s at 20 frames per second is frame 20.
    EXPECT_EQ(std::max_element(density.begin(), density.end()) - density.begin(), 20);
    for (int k = 1; k < 20; ++k) EXPECT_NEAR(density[20 - k], density[20 + k], 1e-12) << k;
    // The smoothing reaches less than 20 frames, so a note has no effect one second away.
    EXPECT_EQ(density[40], 0.0);

    // 60.0 s marks the last frame of 1,201; 60.05 s is past it. Onsets in one frame count once.
    EXPECT_GT(TabAligner::noteDensity(std::vector<double>{60.0}, 1201, 20)[1200], 0.0);
    const auto past = TabAligner::noteDensity(std::vector<double>{60.05, 70.0, std::nan("")}, 1201, 20);
    EXPECT_TRUE(std::all_of(past.begin(), past.end(), [](double v) { return v == 0.0; }));
    // Times are cut down to a frame, not rounded: 1.04 · 20 = 20.8 still marks frame 20.
    EXPECT_EQ(TabAligner::noteDensity(std::vector<double>{1.0, 1.01, 1.04}, 1201, 20), density);
}

TEST(TabAligner, ActivityFollowsLoudness) {
    std::vector<float> x(10 * 44100, 0.0F);
    // The square wave has a constant loudness and a mean of zero; frames 0 to 99 are silent and
    // 100 to 199 are loud.
    for (std::size_t i = 5 * 44100; i < x.size(); ++i) x[i] = (i % 100 < 50) ? 0.3F : -0.3F;
    const auto act = TabAligner::activity(x, kAlignerRate, 20);
    ASSERT_EQ(act.size(), 200U);
    EXPECT_NEAR(act[150], 1.0, 1e-9) << "at the reference level";
    EXPECT_NEAR(act[50], 0.0, 1e-9) << "silence is far below the reference";
    // One hop is 44,100 / 20 = 2,205 samples, one more than given here.
    EXPECT_TRUE(TabAligner::activity(std::vector<float>(2204, 0.1F), kAlignerRate, 20).empty()) << "less than one hop";
    EXPECT_TRUE(TabAligner::activity(x, 19, 20).empty()) << "no hop at 19 Hz";
}

TEST(TabAligner, CorrelationSignOverlapAndFlatness) {
    std::vector<double> onsets = test::irregularRiff(0.5, 59.0);
    const auto density = TabAligner::noteDensity(onsets, 1201, 20);
    // The recording plays every note 2 s (40 frames) after its tab time.
    std::vector<double> delayed(1400, 0.0);
    for (std::size_t a = 40; a < delayed.size(); ++a) delayed[a] = a - 40 < density.size() ? density[a - 40] : 0.0;

    int best = 0;
    // Correlations do not go below −1, so the first lag is always taken; after that the strict
    // comparison keeps the earlier of equal scores.
    double bestScore = -2;
    // At 20 frames per second this covers −60 to 30 s in steps of 0.1 s.
    for (int lag = -1200; lag <= 600; lag += 2) {
        const double score = TabAligner::laggedCorrelation(density, delayed, lag);
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    EXPECT_EQ(best, -40) << "tab time = recording time − 2";
    EXPECT_NEAR(bestScore, 1.0, 1e-6);

    // 99 frames of overlap score 0 even where the curves match; 100 do not.
    const std::vector<double> shortDensity(density.begin(), density.begin() + 200);
    // 100 frames are 5 s, the least overlap that earns a score.
    EXPECT_EQ(TabAligner::laggedCorrelation(shortDensity, std::vector<double>(density.begin(), density.begin() + 99), 0), 0.0);
    EXPECT_GT(TabAligner::laggedCorrelation(shortDensity, std::vector<double>(density.begin(), density.begin() + 100), 0), 0.0);
    // A flat curve has no variance to divide by, so the score is defined as 0 rather than NaN.
    EXPECT_EQ(TabAligner::laggedCorrelation(density, std::vector<double>(1400, 0.5), 0), 0.0) << "flat activity";
}

TEST(TabAligner, AlignsDelayedRecording) {
    const std::vector<double> tabOnsets = test::irregularRiff(1.0, 58.0);
    std::vector<double> played;
    for (const double t : tabOnsets) played.push_back(t + 2.0);
    // The last three arguments are the tab span in seconds and the smallest and largest lag to
    // try.
    const auto result = TabAligner::align({{"guitar", tabOnsets}}, {{"guitar", bursts(70, played)}}, kAlignerRate, 60, -60, 30);
    ASSERT_TRUE(result);
    EXPECT_DOUBLE_EQ(result->offset, -2.0);
    EXPECT_GT(result->confidence, 0.8);
}

TEST(TabAligner, WhichPartsTakePart) {
    const std::vector<float> audio = bursts(70, everyHalfSecond(3.0, 62.0));
    const std::vector<double> seven = {1, 2, 3, 4, 5, 6, 7};
    // Takes its first list by value, so the shared seven onsets stay unchanged between cases.
    auto with = [](std::vector<double> times, std::vector<double> more) {
        times.insert(times.end(), more.begin(), more.end());
        return times;
    };
    struct Case {
        const char* name;
        std::vector<double> onsets;
        bool aligned;
    };
    // A part needs eight onsets with 0 ≤ t < 60, and seven are given, so each added time decides
    // the case. 60.0 falls outside and 59.99 inside; a second 7 counts although it marks no new
    // frame.
    const std::vector<Case> cases = {
        {"8 onsets take part", with(seven, {8}), true},
        {"7 do not", seven, false},
        {"60.0 s is outside a 60 s span", with(seven, {60.0}), false},
        {"59.99 s is inside", with(seven, {59.99}), true},
        {"negative times do not count", with(seven, {-0.5}), false},
        {"times that are not numbers do not count", with(seven, {std::nan(""), INFINITY}), false},
        {"repeats count as given", with(seven, {7}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TabAligner::align({{"drums", c.onsets}}, {{"drums", audio}}, kAlignerRate, 60, -60, 30).has_value(), c.aligned);
    }
    const std::vector<double> eight = with(seven, {8});
    EXPECT_FALSE(TabAligner::align({{"drums", eight}}, {{"drums", {}}}, kAlignerRate, 60, -60, 30)) << "empty audio";
    EXPECT_FALSE(TabAligner::align({{"drums", eight}}, {{"bass", audio}}, kAlignerRate, 60, -60, 30)) << "names differ";
    EXPECT_FALSE(TabAligner::align({{"drums", eight}}, {{"drums", audio}}, kAlignerRate, 60, 1, 0)) << "empty lag range";
    // Both ends of the lag range are included, so 0 to 0 still holds one lag, while 1 to 0 holds
    // none.
    EXPECT_TRUE(TabAligner::align({{"drums", eight}}, {{"drums", audio}}, kAlignerRate, 60, 0, 0)) << "one lag";
}

TEST(TabAligner, TiesGoToTheSmallerOffset) {
    // Four seconds of audio overlap no lag by 5 s: every lag scores 0, so the first lag wins, and
    // no onset lands inside the envelope there, so the first refinement candidate wins too.
    const auto result = TabAligner::align({{"drums", everyHalfSecond(0, 10)}}, {{"drums", bursts(4, {1, 2, 3})}},
                                          kAlignerRate, 60, -60, 30);
    ASSERT_TRUE(result);
    // The coarse search stays at −60 and refinement starts 0.30 s below it, so an offset may lie
    // slightly outside the range asked for.
    EXPECT_NEAR(result->offset, -60.30, 1e-9);
    EXPECT_EQ(result->confidence, 0.0);
}

TEST(TabAligner, ConfidenceCountsEveryUsedPart) {
    const std::vector<double> tabOnsets = test::irregularRiff(1.0, 58.0);
    std::vector<double> played;
    for (const double t : tabOnsets) played.push_back(t + 2.0);
    const auto audio = bursts(70, played);
    const auto alone = TabAligner::align({{"guitar", tabOnsets}}, {{"guitar", audio}}, kAlignerRate, 60, -60, 30);
    // The bass's 4 s of audio never overlap enough to score, yet it counts.
    const auto both = TabAligner::align({{"guitar", tabOnsets}, {"bass", everyHalfSecond(0, 10)}},
                                        {{"guitar", audio}, {"bass", bursts(4, {1, 2})}}, kAlignerRate, 60, -60, 30);
    ASSERT_TRUE(alone && both);
    // The bass has 20 onsets and so takes part, but its 4 s of audio give 80 frames, below the 100
    // needed. It scores 0, and the mean over two parts is half the guitar's score.
    EXPECT_NEAR(both->confidence, alone->confidence / 2, 1e-12);
}
