/*
 * Checks pitch detection on generated signals with known answers: sines, square waves, silence and
 * white noise. Most blocks go through one helper that fixes the rate at 44,100 Hz and the search
 * range at 60 to 1200 Hz. A reading is optional, so it is checked before it is dereferenced. The
 * last tests use no signal and check how a frequency becomes a note number and an offset in cents.
 */
#include <cmath>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/dsp/PitchDetector.h"

using namespace harmolade;

namespace {

std::vector<float> sine(double frequency, std::size_t n, double amplitude = 0.5, double rate = 44100) {
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] =
            static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / rate));
    return x;
}

std::optional<PitchDetector::Reading> tuner(const std::vector<float>& x) {
    return PitchDetector::detect(x, 44100, 60, 1200);
}

}  // namespace

TEST(PitchDetector, ReadsA440) {
    const auto reading = tuner(sine(440, 4096));
    ASSERT_TRUE(reading);
    EXPECT_NEAR(reading->frequency, 440.02, 0.05);
    EXPECT_GT(reading->clarity, 0.999);
    EXPECT_LE(reading->clarity, 1.0);
}

TEST(PitchDetector, ReadsSinesAcrossTheGuitarRange) {
    for (const double f : {65.41, 82.41, 110.0, 146.83, 196.0, 246.94, 329.63, 659.26, 987.77, 1174.66}) {
        SCOPED_TRACE(f);
        const auto reading = tuner(sine(f, 4096, 0.3));
        ASSERT_TRUE(reading);
        // With f as the reference and 69 as the note, cents() measures the distance from f itself.
        // The second term is 0, so the reading may be off by at most 2 cents.
        EXPECT_NEAR(PitchDetector::cents(reading->frequency, f * 1.0, 69) - PitchDetector::cents(f, f, 69), 0.0, 2.0);
        EXPECT_GT(reading->clarity, 0.99);
    }
}

TEST(PitchDetector, LagRangeFollowsTheBlockLength) {
    // 44,100 / 38 Hz sits on lag 38, inside the range 36 … 40 of an 80-sample block.
    const double onLag38 = 44100.0 / 38.0;
    struct Case {
        std::size_t length;
        double frequency;
        bool reads;
    };
    // 1470 samples are twice 735, the lag of 60 Hz. For 80 samples the longest lag is 40, half the
    // block; the halves of 77 and 76 round down to 38, which leaves the pitch on the very last
    // lag, and no reading is expected.
    for (const Case& c :
         {Case{1470, 440, true}, Case{80, onLag38, true}, Case{77, onLag38, false}, Case{76, onLag38, false}}) {
        SCOPED_TRACE(c.length);
        const auto reading = tuner(sine(c.frequency, c.length));
        EXPECT_EQ(reading.has_value(), c.reads);
        if (reading) {
            EXPECT_NEAR(reading->frequency, c.frequency, c.frequency * 0.01);
        }
    }
}

TEST(PitchDetector, ExtremeRangesAreBoundedByTheBlock) {
    const auto a440 = sine(440, 4096);
    // 44,100 / 1e-30 is about 4.4e34, beyond any 64-bit integer, and 44,100 / 1e30 is almost 0, so
    // both lag limits have to be clamped to the block.
    const auto wide = PitchDetector::detect(a440, 44100, 1e-30F, 1e30F);
    ASSERT_TRUE(wide);
    EXPECT_NEAR(wide->frequency, 440.0, 0.5);
    EXPECT_FALSE(PitchDetector::detect(a440, 44100, 1e-30F, 1e-30F)) << "no lag fits";
    EXPECT_FALSE(PitchDetector::detect(a440, 0, 60, 1200)) << "a zero sample rate leaves no lag";
}

TEST(PitchDetector, NoReadingWithoutAClearLoudPitch) {
    EXPECT_FALSE(tuner(std::vector<float>(4096, 0.0F)));

    // A square wave of period 100 samples: RMS equals its amplitude.
    const auto square = [](float amplitude) {
        std::vector<float> x(4096);
        for (std::size_t i = 0; i < x.size(); ++i) x[i] = (i / 50) % 2 == 0 ? amplitude : -amplitude;
        return x;
    };
    EXPECT_FALSE(tuner(square(0.002F))) << "RMS exactly 0.002 is silence";
    const auto justAbove = tuner(square(0.00201F));
    ASSERT_TRUE(justAbove);
    EXPECT_NEAR(justAbove->frequency, 441.0, 1.0);

    // Uniform noise within ±0.5 has an RMS near 0.29, far above the silence limit, so it must be
    // refused for its lack of a clear pitch. The fixed seed repeats the same blocks on each run.
    std::mt19937 random(4);
    std::uniform_real_distribution<float> uniform(-0.5F, 0.5F);
    for (int block = 0; block < 5; ++block) {
        std::vector<float> x(4096);
        for (float& v : x) v = uniform(random);
        EXPECT_FALSE(tuner(x)) << "white noise, block " << block;
    }
}

TEST(PitchDetector, NearestNote) {
    struct Case {
        double frequency;
        int note;
        double cents;
    };
    for (const Case& c : {Case{440, 69, 0}, Case{466.16, 70, -0.0237}, Case{261.6256, 60, 0}, Case{82.4069, 40, 0},
                          Case{445, 69, 19.56}, Case{435, 69, -19.79}, Case{27.5, 21, 0}}) {
        SCOPED_TRACE(c.frequency);
        const auto nearest = PitchDetector::nearestNote(c.frequency, 440);
        EXPECT_EQ(nearest.note, c.note);
        EXPECT_NEAR(nearest.cents, c.cents, 0.01);
        EXPECT_NEAR(PitchDetector::cents(c.frequency, 440, c.note), c.cents, 0.01);
    }
    EXPECT_NEAR(PitchDetector::cents(440, 440, 60), 900.0, 1e-9);
    EXPECT_EQ(PitchDetector::nearestNote(880, 880).note, 69) << "the reference is note 69";
}

TEST(PitchDetector, HalfWayRoundsUp) {
    // Find a frequency whose note number is exactly half-way between A4 and A#4.
    double f = 440.0 * std::exp2(1.0 / 24.0);
    // Rounding can make the computed note number miss 69.5, so f moves towards it one
    // representable double at a time, for at most 64 steps.
    for (int step = 0; step < 64 && 12.0 * std::log2(f / 440.0) + 69.0 != 69.5; ++step)
        f = std::nextafter(f, 12.0 * std::log2(f / 440.0) + 69.0 < 69.5 ? 1000.0 : 0.0);
    ASSERT_EQ(12.0 * std::log2(f / 440.0) + 69.0, 69.5);
    const auto nearest = PitchDetector::nearestNote(f, 440);
    EXPECT_EQ(nearest.note, 70);
    // 69.5 - 70 is half a semitone down, or -50 cents; rounding down would give note 69 and +50.
    EXPECT_EQ(nearest.cents, -50.0);
}
