// The loop as the engine keeps it, through the offline output: the render thread goes from one pass to
// the next by itself, with the count-in before each pass and the changes planned for it, on the frame,
// while the main thread does not tick at all; when it ticks again it hears of every restart and click
// in order. A loop changed while the stems play takes effect from where they are, without a gap.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/playback/PlaybackTestSupport.h"
#include "tests/support/BarTones.h"
#include "tests/support/TestEnvironment.h"

using namespace harmolade;
using namespace harmolade::test;

namespace {

constexpr double kLoopStart = 0.5;
constexpr double kLoopEnd = 1.0;
constexpr double kBeat = 0.25;  // the count-in's beat at normal speed

// A stem that is silent but for a 20 ms burst of 800 Hz at `at` seconds.
void writeBurst(const std::filesystem::path& path, double at, double seconds) {
    auto writer = StemFileWriter::create(path, StemFormat{kRate, 2});
    ASSERT_TRUE(writer.ok());
    std::vector<float> samples(static_cast<std::size_t>(2 * seconds * kRate), 0.0F);
    const auto first = static_cast<std::size_t>(at * kRate);
    for (std::size_t k = 0; k < static_cast<std::size_t>(0.02 * kRate); ++k) {
        const auto v = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 800 * static_cast<double>(k) / kRate));
        samples[2 * (first + k)] = v;
        samples[2 * (first + k) + 1] = v;
    }
    ASSERT_TRUE(writer->appendInterleaved(samples).ok());
    ASSERT_TRUE(writer->finish().ok());
}

// Seconds at which the output rises above `threshold` after at least 60 ms below it.
std::vector<double> onsets(const std::vector<float>& out, double threshold) {
    std::vector<double> found;
    const auto quiet = static_cast<std::int64_t>(0.06 * kRate);
    std::int64_t lastLoud = -quiet;
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(out.size() / 2); ++i) {
        if (std::abs(out[static_cast<std::size_t>(2 * i)]) <= threshold) continue;
        if (i - lastLoud >= quiet) found.push_back(static_cast<double>(i) / kRate);
        lastLoud = i;
    }
    return found;
}

}  // namespace

// Two restarts with the main thread away: the first slows the loop to half speed and mutes the part, the
// second brings the part back; each pass is counted in with two clicks at the pass's own speed.
TEST(LoopRestart, PassesFollowOnTheFrameWithTheirCountInAndPlannedChangesWhileTheMainThreadIsAway) {
    TemporaryFolder folder;
    writeBurst(folder / "marks.caf", kLoopStart, 3.0);
    writeSine(folder / "part.caf", 2000, 3.0, 0.1F);
    OfflinePlayer player;
    ASSERT_TRUE(player->load({{"marks", folder / "marks.caf"}, {"part", folder / "part.caf"}}).ok());

    std::vector<std::string> calls;
    player->countIn = [](double) { return StemPlayer::CountIn{2, kBeat}; };
    player->onCountInBeat = [&](int index, int count) { calls.push_back("beat " + std::to_string(index) + "/" + std::to_string(count)); };
    player->onTime = [&](double t) {
        if (calls.empty() || calls.back().rfind("time", 0) != 0 || t == kLoopStart || t == kLoopEnd)
            calls.push_back("time " + std::to_string(std::lround(t * 1000)));
    };
    // What the screen plans and then does at each restart: half speed and the part out on the first,
    // the part back on the second.
    const auto mutedAfter = [](int pass) { return pass % 2 == 1 ? std::set<std::string>{"part"} : std::set<std::string>{}; };
    int restarts = 0;
    player->planLoopPass = [&](int ahead, float) {
        StemPlayer::PassChange change;
        if (restarts + ahead == 1) change.rate = 0.5F;
        change.muted = mutedAfter(restarts + ahead);
        return change;
    };
    player->onLoopRestart = [&] {
        calls.push_back("restart at " + std::to_string(player->rate()));
        ++restarts;
        if (restarts == 1) player->setRate(0.5F);
        player->setMuted(mutedAfter(restarts));
    };
    player->setLoop(StemPlayer::LoopRange{kLoopStart, kLoopEnd});
    player->seek(kLoopStart);
    player->play();

    // The main thread does nothing for five seconds: only the output renders.
    const auto out = player.output->render(static_cast<std::int64_t>(5.0 * kRate));
    EXPECT_TRUE(calls.empty() || calls.back() == "time 500");

    // Pass 0 at full speed; the first restart at its end, counted in at half speed, pass 1 at half
    // speed, the second restart, counted in, pass 2.
    // A burst stretched to half speed is found a few milliseconds early (its smeared onset).
    constexpr double kBurstEdge = 0.008;
    const auto heard = onsets(out, 0.2);
    ASSERT_GE(heard.size(), 7U) << ::testing::PrintToString(heard);
    const double passStart = heard[0];
    const auto near = [](double a, double b, double tolerance) { return std::abs(a - b) <= tolerance; };
    EXPECT_NEAR(heard[2] - heard[1], kBeat / 0.5, 0.003) << "the count-in clicks a half-speed beat apart";
    EXPECT_NEAR(heard[3] - heard[2], kBeat / 0.5, kBurstEdge) << "pass 1 starts a beat after the last click";
    // The stretcher takes the new speed up on input it has not analysed yet, so the restart's first
    // click can come a little after pass 0's end.
    EXPECT_TRUE(near(heard[1] - passStart, kLoopEnd - kLoopStart, 0.06)) << heard[1] - passStart;
    EXPECT_NEAR(heard[4] - heard[3], (kLoopEnd - kLoopStart) / 0.5, kBurstEdge) << "pass 1 plays the bar at half speed";
    EXPECT_NEAR(heard[4] - heard[2], (kLoopEnd - kLoopStart + kBeat) / 0.5, 0.003) << "from click to click";
    EXPECT_NEAR(heard[5] - heard[4], kBeat / 0.5, 0.003);
    EXPECT_NEAR(heard[6] - heard[5], kBeat / 0.5, kBurstEdge);

    // The part is heard in passes 0 and 2, not in pass 1.
    const auto level = [&](double from, double to) {
        return magnitudeAt(out, 2000, static_cast<std::int64_t>(from * kRate), static_cast<std::int64_t>(to * kRate));
    };
    EXPECT_GT(level(heard[0] + 0.1, heard[1] - 0.1), 0.02);
    EXPECT_LT(level(heard[3] + 0.1, heard[4] - 0.1), 0.005) << "the part is out for pass 1";
    EXPECT_GT(level(heard[6] + 0.1, heard[6] + 0.5), 0.02) << "and back for pass 2";

    // Back on the main thread: every restart and click, in order.
    calls.clear();
    player->tick();
    const std::vector<std::string> expected = {"time 1000", "restart at 1.000000", "time 500", "beat 0/2", "beat 1/2",
                                               "time 1000", "restart at 0.500000", "time 500", "beat 0/2", "beat 1/2"};
    ASSERT_GE(calls.size(), expected.size()) << ::testing::PrintToString(calls);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected);
    EXPECT_EQ(restarts, 3) << "the third restart came just before the tick";
    EXPECT_EQ(player->rate(), 0.5F);
    EXPECT_EQ(player->muted(), mutedAfter(restarts));
    EXPECT_TRUE(player->isPlaying());
}

// A loop set around the position while the stems play, then cleared in its third pass: what is heard is
// bar 0, then bar 1 again and again, then bars 2 and 3, with no gap at either change.
TEST(LoopRestart, ALoopSetAndClearedWhilePlayingTakesEffectWhereTheStemsAreWithoutAGap) {
    TemporaryFolder folder;
    const BarTones bars{0.5, {600, 800, 1000, 1200, 1400, 1600}};
    writeBarToneStem(folder / "bars.caf", bars, 3.0, 0.25F);
    OfflinePlayer player;
    ASSERT_TRUE(player->load({{"bars", folder / "bars.caf"}}).ok());
    player->play();
    auto out = player.render(0.3);
    player->setLoop(StemPlayer::LoopRange{0.5, 1.0});
    const auto looped = player.render(1.3);
    out.insert(out.end(), looped.begin(), looped.end());
    player->setLoop(std::nullopt);
    const auto after = player.render(1.2);
    out.insert(out.end(), after.begin(), after.end());

    std::vector<float> left(out.size() / 2);
    for (std::size_t i = 0; i < left.size(); ++i) left[i] = out[2 * i];
    const auto first = static_cast<std::size_t>(std::find_if(left.begin(), left.end(), [](float v) { return std::abs(v) > 1e-3F; }) - left.begin());
    std::vector<int> heard;
    std::size_t silent = 0;
    const std::size_t window = kRate / 20;
    for (std::size_t at = first; at + window <= left.size(); at += window) {
        const auto bar = barHeard(left, bars, 0, at, at + window, 0.02);
        if (!bar) {
            ++silent;
            continue;
        }
        if (heard.empty() || heard.back() != *bar) heard.push_back(*bar);
    }
    EXPECT_EQ(silent, 0U) << "a window without the stem";
    // Bar 0, then bar 1 looping (one run of it: it never leaves the bar), then bars 2 and 3.
    ASSERT_GE(heard.size(), 4U) << ::testing::PrintToString(heard);
    EXPECT_EQ(std::vector<int>(heard.begin(), heard.begin() + 4), (std::vector<int>{0, 1, 2, 3}));
}
