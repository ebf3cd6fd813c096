#include <cmath>
#include <cstdint>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/playback/engine/RateConvertingPull.h"
#include "tests/app/playback/PlaybackTestSupport.h"

using namespace harmolade;
using harmolade::audio::RateConvertingPull;

namespace {

constexpr std::int64_t kBlock = 512;
constexpr double kStartHost = 1000.25;

// A source whose sine is a function of host time: sin on the left, cos on the right. Each output
// frame must then read the source at the time the frame is heard, whatever the rates.
struct ClockedSine {
    double frequency;
    double amplitude;
    double rate;
    std::vector<double> pullHosts;
    std::vector<std::int64_t> pullFrames;

    double at(double host) const { return amplitude * std::sin(2 * std::numbers::pi * frequency * host); }
    double rightAt(double host) const { return amplitude * std::cos(2 * std::numbers::pi * frequency * host); }

    RateConvertingPull::Pull pull() {
        return [this](float* interleaved, std::int64_t frames, double host) {
            pullHosts.push_back(host);
            pullFrames.push_back(frames);
            for (std::int64_t i = 0; i < frames; ++i) {
                const double t = host + static_cast<double>(i) / rate;
                interleaved[2 * i] = static_cast<float>(at(t));
                interleaved[2 * i + 1] = static_cast<float>(rightAt(t));
            }
        };
    }
};

// Asks the converter for `total` output frames in buffers of `bufferFrames`, each stamped as a
// device would stamp it.
std::vector<float> drive(RateConvertingPull& converter, std::int64_t total, std::int64_t bufferFrames) {
    std::vector<float> out(static_cast<std::size_t>(2 * total));
    for (std::int64_t done = 0; done < total;) {
        const auto n = std::min(bufferFrames, total - done);
        converter.fill(out.data() + 2 * done, n, kStartHost + static_cast<double>(done) / converter.outputRate());
        done += n;
    }
    return out;
}

struct Case {
    double input;
    double output;
    std::int64_t bufferFrames;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.input << " Hz to " << c.output << " Hz in buffers of " << c.bufferFrames;
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return std::to_string(static_cast<int>(info.param.input)) + "to" + std::to_string(static_cast<int>(info.param.output)) +
           "in" + std::to_string(info.param.bufferFrames);
}

class RateConversion : public ::testing::TestWithParam<Case> {};

// The first frames mix in the silence before the source's first frame.
std::int64_t settledFrom(const Case& c) {
    return static_cast<std::int64_t>(std::ceil(RateConvertingPull::kHalfTaps * c.output / c.input)) + 1;
}

}  // namespace

TEST_P(RateConversion, EachOutputFrameIsTheSourceAtTheTimeItIsHeard) {
    const Case c = GetParam();
    ClockedSine source{1000.0, 0.5, c.input, {}, {}};
    RateConvertingPull converter(c.input, c.output, kBlock, source.pull());
    const std::int64_t total = static_cast<std::int64_t>(c.output) / 2;
    const auto out = drive(converter, total, c.bufferFrames);
    double worst = 0;
    for (std::int64_t j = settledFrom(c); j < total; ++j) {
        const double heard = kStartHost + static_cast<double>(j) / c.output;
        worst = std::max(worst, std::abs(out[static_cast<std::size_t>(2 * j)] - source.at(heard)));
        worst = std::max(worst, std::abs(out[static_cast<std::size_t>(2 * j + 1)] - source.rightAt(heard)));
    }
    EXPECT_LT(worst, 1e-3);  // 60 dB under the sine: right in time, level and frequency
}

TEST_P(RateConversion, ALowSineKeepsItsFrequencyAndLevelWithoutClicks) {
    const Case c = GetParam();
    ClockedSine source{110.0, 0.5, c.input, {}, {}};
    RateConvertingPull converter(c.input, c.output, kBlock, source.pull());
    const auto total = static_cast<std::int64_t>(c.output);  // one second
    const auto out = drive(converter, total, c.bufferFrames);

    int risingCrossings = 0;
    double biggestStep = 0;
    for (std::int64_t j = settledFrom(c) + 1; j < total; ++j) {
        const float before = out[static_cast<std::size_t>(2 * (j - 1))];
        const float now = out[static_cast<std::size_t>(2 * j)];
        if (before < 0 && now >= 0) ++risingCrossings;
        biggestStep = std::max(biggestStep, static_cast<double>(std::abs(now - before)));
    }
    EXPECT_NEAR(risingCrossings, 110, 1);
    EXPECT_NEAR(test::magnitudeAt(out, 110.0, settledFrom(c), total, c.output), 0.25, 0.0025);
    // A sine's steepest step between frames, plus a little: a dropped or repeated frame is ten times more.
    EXPECT_LT(biggestStep, 1.1 * 2 * std::numbers::pi * 110.0 * 0.5 / c.output);
}

TEST_P(RateConversion, PullsWholeBlocksStampedOnOneClockAndHoldsLittle) {
    const Case c = GetParam();
    ClockedSine source{440.0, 0.5, c.input, {}, {}};
    RateConvertingPull converter(c.input, c.output, kBlock, source.pull());
    const auto total = static_cast<std::int64_t>(c.output);
    drive(converter, total, c.bufferFrames);

    ASSERT_FALSE(source.pullHosts.empty());
    EXPECT_DOUBLE_EQ(source.pullHosts.front(), kStartHost);  // the first frame pulled is the first heard
    for (std::size_t i = 0; i < source.pullHosts.size(); ++i) {
        EXPECT_EQ(source.pullFrames[i], kBlock);
        if (i > 0) {
            EXPECT_NEAR(source.pullHosts[i] - source.pullHosts[i - 1], kBlock / c.input, 1e-9) << "block " << i;
        }
    }
    // What was pulled covers what was heard, plus the interpolator's reach and a block at most.
    const auto pulled = static_cast<double>(source.pullHosts.size()) * kBlock;
    const double heard = static_cast<double>(total) * c.input / c.output;
    EXPECT_GE(pulled, heard);
    EXPECT_LE(pulled, heard + RateConvertingPull::kHalfTaps + kBlock);
}

INSTANTIATE_TEST_SUITE_P(Rates, RateConversion,
                         ::testing::Values(Case{44100, 48000, 1}, Case{44100, 48000, 511}, Case{44100, 48000, 4096},
                                           Case{48000, 44100, 1}, Case{48000, 44100, 511}, Case{48000, 44100, 4096},
                                           Case{44100, 44100, 511}),
                         caseName);

TEST(RateConversion, ToALowerRateToneAboveItsNyquistFrequencyDoesNotFoldBack) {
    ClockedSine source{23000.0, 0.5, 48000, {}, {}};
    RateConvertingPull converter(48000, 44100, kBlock, source.pull());
    const auto out = drive(converter, 44100, 512);
    // It would come back at 44100 - 23000 = 21100 Hz.
    EXPECT_LT(test::magnitudeAt(out, 21100.0, 1000, 44100, 44100), 0.25 * 1e-3);
}
