/*
 * Tests the beat tracker stage by stage: audio to onset envelope at 100 frames per second,
 * envelope to beat period, and envelope plus period to beat frames and times. Most cases skip the
 * audio and hand over an envelope with pulses at known frames, so that periods and beats can be
 * compared exactly. Bursts and clicks in real sample buffers then check the stages together with
 * looser tolerances. Input that is too short or silent gives an empty result, whereas invalid
 * arguments end the process.
 */
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/dsp/BeatTracker.h"

using namespace harmolade;

namespace {

// Frames first, first + every and so on get the given height and the rest stay 0. every must be
// above 0 or the loop would not advance.
std::vector<float> pulses(std::size_t frames, int first, int every, float height = 1.0F) {
    std::vector<float> onset(frames, 0.0F);
    for (std::size_t f = static_cast<std::size_t>(first); f < frames; f += static_cast<std::size_t>(every))
        onset[f] = height;
    return onset;
}

std::vector<float> noise(std::size_t n, unsigned seed, float amplitude) {
    // A fixed seed gives the same samples on each run, so a failure can be repeated.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-amplitude, amplitude);
    std::vector<float> x(n);
    for (float& v : x) v = uniform(random);
    return x;
}

}  // namespace

TEST(BeatTracker, FramingPerSampleRate) {
    EXPECT_EQ(BeatTracker::framesPerSecond, 100);
    EXPECT_EQ(BeatTracker::windowLength, 2048);
    struct Case {
        float rate;
        int hop;
        int bands;
    };
    // The hop is a hundredth of the rate in whole samples, so 22050 gives 220. Bins are rate /
    // 2048 wide: 232 bins at 44100 reach about 4,996 Hz, and the next two rows also end just under
    // 5,000 Hz. At 8000 the count stops at 1024 bins, which is half the sample rate.
    for (const Case& c : {Case{44100, 441, 232}, Case{48000, 480, 213}, Case{22050, 220, 464}, Case{8000, 80, 1024}}) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(BeatTracker::hopLength(c.rate), c.hop);
        EXPECT_EQ(BeatTracker::onsetBands(c.rate), c.bands);
        // One frame per whole hop: 100 hops give 100 frames, a sample less gives 99.
        const auto hundredHops = static_cast<std::size_t>(100 * c.hop);
        EXPECT_EQ(BeatTracker::onsetEnvelope(noise(hundredHops, 1, 0.5F), c.rate).size(), 100U);
        EXPECT_EQ(BeatTracker::onsetEnvelope(noise(hundredHops - 1, 1, 0.5F), c.rate).size(), 99U);
    }
}

TEST(BeatTracker, ShortAndSilentInput) {
    EXPECT_EQ(BeatTracker::onsetEnvelope(noise(44100, 1, 0.5F), 44100).size(), 100U) << "one second";
    EXPECT_TRUE(BeatTracker::onsetEnvelope({}, 44100).empty());
    EXPECT_TRUE(BeatTracker::onsetEnvelope(noise(3 * 441 - 1, 2, 0.5F), 44100).empty()) << "two frames";
    // 3 * 441 = 1323 samples are shorter than one window of 2048 and still give three frames, so a
    // frame needs a whole hop and not a whole window. Below three frames the envelope is empty.
    EXPECT_EQ(BeatTracker::onsetEnvelope(noise(3 * 441, 2, 0.5F), 44100).size(), 3U);

    const auto silence = BeatTracker::onsetEnvelope(std::vector<float>(44100 * 3, 0.0F), 44100);
    ASSERT_EQ(silence.size(), 300U);
    // Silence has a spread of 0, so scaling to unit spread must not divide by it. A NaN would fail
    // this comparison.
    EXPECT_TRUE(std::all_of(silence.begin(), silence.end(), [](float v) { return v == 0.0F; }));
    EXPECT_TRUE(BeatTracker::beats(silence, 120, 400).empty());

    EXPECT_TRUE(BeatTracker::beats(pulses(200, 10, 50), 120, 400).empty()) << "200 frames are too few";
    // 201 frames, just over two seconds, are the shortest envelope in which beats are looked for.
    EXPECT_FALSE(BeatTracker::beats(pulses(201, 10, 50), 120, 400).empty());
}

TEST(BeatTracker, StandardDeviation) {
    EXPECT_EQ(BeatTracker::standardDeviation({}), 0.0F);
    // The squared distances from the mean 2.5 add up to 5 and are divided by the full count, 5 / 4
    // = 1.25, not by one less.
    EXPECT_FLOAT_EQ(BeatTracker::standardDeviation(std::vector<float>{1, 2, 3, 4}), std::sqrt(1.25F));
    EXPECT_EQ(BeatTracker::standardDeviation(std::vector<float>(10, 3.0F)), 0.0F);
}

TEST(BeatTracker, EnvelopeIsNonNegativeWithUnitSpread) {
    std::vector<float> audio(44100 * 4, 0.0F);
    const auto burst = noise(2000, 3, 0.8F);
    // 11025 samples are 25 hops and 22050 are 50, so the bursts begin at frames 25, 75 and on to
    // 375.
    for (std::size_t start = 11025; start + burst.size() < audio.size(); start += 22050)
        std::copy(burst.begin(), burst.end(), audio.begin() + static_cast<std::ptrdiff_t>(start));
    const auto onset = BeatTracker::onsetEnvelope(audio, 44100);
    ASSERT_EQ(onset.size(), 400U);
    EXPECT_TRUE(std::all_of(onset.begin(), onset.end(), [](float v) { return v >= 0.0F; }));
    EXPECT_NEAR(BeatTracker::standardDeviation(onset), 1.0F, 1e-5F);
    // The strongest frames sit at the bursts' starts (frame 25, 75, …), give or take the window.
    for (std::size_t f = 25; f < 400; f += 50) {
        const auto peak = std::max_element(onset.begin() + static_cast<std::ptrdiff_t>(f) - 10,
                                           onset.begin() + static_cast<std::ptrdiff_t>(f) + 10);
        EXPECT_NEAR(static_cast<double>(peak - onset.begin()), static_cast<double>(f), 3.0);
    }
}

TEST(BeatTracker, PeriodEstimate) {
    struct Case {
        const char* name;
        std::vector<float> onset;
        double tempo;
        int period;
    };
    // A tempo of 120 is 60 / 120 * 100 = 50 frames per beat. The 67-frame envelope has pulses 40
    // apart but returns 50, which shows that the hint was used unsearched; one more frame and the
    // pulses decide. With zeros no lag scores better than another, so the shortest, 37, wins.
    const std::vector<Case> cases = {
        {"67 frames are not searched", pulses(67, 0, 40), 120, 50},
        {"68 frames are searched", pulses(68, 0, 40), 120, 40},
        {"pulses every 50 frames", pulses(1000, 10, 50), 120, 50},
        {"pulses every 48 frames", pulses(1000, 10, 48), 120, 48},
        {"pulses every 60 frames, hint 100", pulses(3000, 5, 60), 100, 60},
        {"an envelope of zeros takes the shortest lag", std::vector<float>(500, 0.0F), 120, 37},
        {"only the first 90 s count",
         [] {
             auto o = pulses(20000, 10, 45);
             const auto later = pulses(20000, 10, 55);
             // 90 s are 9,000 frames. The pulses 55 apart fill the remaining 11,000 and would
             // outweigh those 45 apart if the whole envelope were searched.
             std::copy(later.begin() + 9000, later.end(), o.begin() + 9000);
             return o;
         }(),
         120, 45},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BeatTracker::estimatePeriod(c.onset, c.tempo), c.period);
    }
}

TEST(BeatTracker, PulseTrainGivesABeatOnEveryPulse) {
    for (const int every : {50, 48}) {
        SCOPED_TRACE(every);
        const auto onset = pulses(1000, 10, every);
        const auto times = BeatTracker::beats(onset, 120, 400);
        std::vector<double> expected;
        // A beat's time is its frame over 100 plus a fixed 0.046 s, so frame 10 becomes 0.146.
        for (int f = 10; f < 1000; f += every) expected.push_back(f / 100.0 + 0.046);
        ASSERT_EQ(times.size(), expected.size());
        for (std::size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], expected[i], 1e-9) << i;
    }
    const auto times = BeatTracker::beats(pulses(1000, 10, 50), 120, 400);
    EXPECT_DOUBLE_EQ(times[0], 0.146);
    EXPECT_DOUBLE_EQ(times[1], 0.646);
    EXPECT_DOUBLE_EQ(times[2], 1.146);
}

TEST(BeatTracker, WeakBeatsAtTheEndsAreTrimmed) {
    // Faint pulses before frame 210 and after frame 810 keep the chain going but are not beats.
    auto onset = pulses(1000, 10, 50, 0.05F);
    for (std::size_t f = 210; f <= 810; f += 50) onset[f] = 1.0F;
    // The period is passed in directly, so this tests the placing and trimming of beats apart from
    // the estimate. Untrimmed, the chain could follow all 20 pulses from 10 to 960; the 13 strong
    // ones must remain.
    const auto frames = BeatTracker::beatFrames(onset, 50, 400);
    std::vector<int> expected;
    for (int f = 210; f <= 810; f += 50) expected.push_back(f);
    EXPECT_EQ(frames, expected);
}

TEST(BeatTracker, ClicksInAudioAreTracked) {
    // Clicks every 0.5 s (120 BPM) from 0.25 s, over 12 s; the tracker is told 115 BPM.
    std::vector<float> audio(44100 * 12, 0.0F);
    std::vector<double> clicks;
    for (double t = 0.25; t < 12.0; t += 0.5) {
        clicks.push_back(t);
        const auto start = static_cast<std::size_t>(t * 44100);
        for (std::size_t i = 0; i < 200 && start + i < audio.size(); ++i)
            audio[start + i] = 0.8F * std::exp(-static_cast<float>(i) / 40.0F) * (i % 2 == 0 ? 1.0F : -1.0F);
    }
    // 115 BPM would mean about 52 frames per beat while the clicks are 50 apart, so the period has
    // to come from the audio and not from the hint.
    const auto times = BeatTracker::beats(BeatTracker::onsetEnvelope(audio, 44100), 115, 400);
    // There are 24 clicks, from 0.25 to 11.75 s. Two may go missing, but each beat that is
    // reported must lie within 70 ms of a click.
    ASSERT_GE(times.size(), clicks.size() - 2);
    for (const double t : times) {
        const auto nearest = std::min_element(clicks.begin(), clicks.end(),
                                              [t](double a, double b) { return std::abs(a - t) < std::abs(b - t); });
        EXPECT_NEAR(t, *nearest, 0.07) << "beat at " << t;
    }
}

TEST(BeatTrackerDeathTest, CallerErrorsStop) {
    // The threadsafe style starts the test program anew for each death check instead of continuing
    // in a forked copy, which matters when other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // At 100 frames per second a rate of 99 leaves less than one sample per hop. The text after
    // each call must appear in what the dying process prints, so it ties the stop to the right
    // argument.
    EXPECT_DEATH(BeatTracker::onsetEnvelope(std::vector<float>(1000), 99.0F), "sampleRate");
    EXPECT_DEATH(BeatTracker::estimatePeriod(std::vector<float>(1000), 0.0), "tempo");
    EXPECT_DEATH(BeatTracker::beatFrames(std::vector<float>(1000), 0, 400), "period");
}
