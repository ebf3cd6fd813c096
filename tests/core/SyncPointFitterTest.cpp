/*
 * Tests the grid helpers, the fit and the outlier repair of SyncPointFitter. fit starts from an
 * anchor, a recording time paired with a tab time, and counts beats outward from it in both beat
 * lists, so that a detected beat predicts where a tab beat sounds. Onsets and envelopes then pick
 * a time near that prediction; without them the prediction stands. Evenly spaced beats and single
 * envelope peaks let the expected times be worked out by hand, while broken lists are checked just
 * for finite points.
 */
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/alignment/SyncPointFitter.h"
#include "tests/support/TestStems.h"

using namespace harmolade;

namespace {

// Keeps the order in which fit returned the points, so comparing the result also checks that
// order.
std::vector<double> tabTimes(const std::vector<SyncPoint>& points) {
    std::vector<double> times;
    for (const auto& p : points) times.push_back(p.tabTime);
    return times;
}

constexpr double inf = INFINITY;

}  // namespace

TEST(SyncPointFitter, GridQuestions) {
    struct Position {
        std::vector<double> beats;
        double time;
        double position;
    };
    // A position is a fractional beat index: 3 lies halfway between beats 1 and 2 of {1, 2, 4}, so
    // 1.5. Past the end the last gap is continued: 5 is 1 s beyond 4 with a gap of 2 s, so 2.5.
    // The 1e6 results are 1 s over a gap floored at 1e-6 s, which keeps repeated beats from
    // dividing by zero.
    for (const Position& c : {Position{{1, 2, 4}, 0.5, -0.5}, Position{{1, 2, 4}, 1, 0}, Position{{1, 2, 4}, 3, 1.5},
                              Position{{1, 2, 4}, 4, 2}, Position{{1, 2, 4}, 5, 2.5},
                              // Repeated beats at either end are guarded like those inside.
                              Position{{1, 1, 2}, 0, -1e6}, Position{{1, 2, 2}, 3, 2 + 1e6},
                              Position{{1, 1, 1}, 1, 0}}) {
        SCOPED_TRACE(c.time);
        EXPECT_DOUBLE_EQ(SyncPointFitter::beatPosition(c.time, c.beats), c.position);
    }

    EXPECT_EQ(SyncPointFitter::nearestBeat(0.5, std::vector<double>{0, 1, 2}), 0U) << "a tie goes to the lower";
    EXPECT_EQ(SyncPointFitter::nearestBeat(1.2, std::vector<double>{1, 1, 1, 2}), 0U);
    EXPECT_EQ(SyncPointFitter::nearestBeat(9, std::vector<double>{1, 2, 2, 2}), 1U);
    EXPECT_EQ(SyncPointFitter::nearestBeat(3, std::vector<double>{5}), 0U);
    // An empty list also gives 0, which is no valid index there, so a caller has to check for
    // emptiness itself.
    EXPECT_EQ(SyncPointFitter::nearestBeat(3, std::vector<double>{}), 0U);
    EXPECT_EQ(SyncPointFitter::nearestBeat(1.9, std::vector<double>{3, 2, 1}), 1U) << "unsorted grids are scanned";
    EXPECT_EQ(SyncPointFitter::nearestBeat(1.0, std::vector<double>{NAN, 5, 1.1, NAN}), 2U) << "NaN is never nearest";

    EXPECT_DOUBLE_EQ(SyncPointFitter::localBeatInterval(std::vector<double>{0, 1, 3, 6}, 0), 2.0);
    // Eight gaps 1 … 8 around beat 4: the upper middle one.
    EXPECT_DOUBLE_EQ(SyncPointFitter::localBeatInterval(std::vector<double>{0, 1, 3, 6, 10, 15, 21, 28, 36}, 10), 5.0);
    EXPECT_DOUBLE_EQ(SyncPointFitter::localBeatInterval(std::vector<double>{7}, 7), 0.5);
    EXPECT_DOUBLE_EQ(SyncPointFitter::localBeatInterval(std::vector<double>{}, 7), 0.5);
    // No floor is applied here: repeated beats give an interval of zero, which a caller must guard
    // before dividing. The 0.5 s default is for lists without a gap.
    EXPECT_DOUBLE_EQ(SyncPointFitter::localBeatInterval(std::vector<double>{2, 2, 2}, 2), 0.0);
}

TEST(SyncPointFitter, NearestBeatByBisectionMatchesTheScan) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> step(0, 3);
    for (int round = 0; round < 200; ++round) {
        std::vector<double> beats{0.0};
        // Steps of 0 make repeated beats, and probes 0.125 apart hit exact midpoints. These values
        // are exact in binary, so ties are true ties, and the strict comparison below keeps the
        // lowest index.
        for (int i = 0; i < 30; ++i) beats.push_back(beats.back() + 0.25 * step(random));
        for (double x = -1; x < beats.back() + 1; x += 0.125) {
            std::size_t expected = 0;
            for (std::size_t i = 1; i < beats.size(); ++i)
                if (std::fabs(beats[i] - x) < std::fabs(beats[expected] - x)) expected = i;
            ASSERT_EQ(SyncPointFitter::nearestBeat(x, beats), expected) << x;
        }
    }
}

TEST(SyncPointFitter, TooFewBeats) {
    EXPECT_TRUE(SyncPointFitter::fit(test::evenTimes(1, 0, 0.5), {}, {}, test::evenTimes(40, 0, 0.5), 4, 4, -inf, inf, 4).empty());
    EXPECT_TRUE(SyncPointFitter::fit(test::evenTimes(40, 0, 0.5), {}, {}, test::evenTimes(4, 0, 0.5), 4, 4, -inf, inf, 4).empty());
    // Five recording beats suffice: from an anchor at 0, one step of four beats lands on the fifth
    // and last, at 2.0 s.
    EXPECT_FALSE(SyncPointFitter::fit(test::evenTimes(40, 0, 0.5), {}, {}, test::evenTimes(5, 0, 0.5), 0, 0, -inf, inf, 4).empty());
}

TEST(SyncPointFitter, CountsBeatsOutwardFromTheAnchor) {
    const auto tab = test::evenTimes(40, 0, 0.5);
    const auto audio = test::evenTimes(40, 1.0, 0.5);  // tab beat i plays at 1.0 + i / 2
    struct Case {
        const char* name;
        double anchorAudio, anchorTab;
        double from, through;
        std::vector<double> tabTimes;  // emitted, with flat envelopes each on its prediction
        double delay;                  // of each point after its detected beat
    };
    // Steps of four beats from beat 8 (4.0 s) reach 2 and 0 downwards and 6 to 18 upwards; the
    // anchor itself is left out. An anchor 0.1 s behind its detected beat hands that delay on to
    // the points. In the last case the anchor lies a third of a beat after beat 8 in both lists,
    // so it is first taken back to 4.0 and 5.0, leaving no delay.
    const std::vector<Case> cases = {
        {"anchor on beat 8", 5.0, 4.0, -inf, inf, {0, 2, 6, 8, 10, 12, 14, 16, 18}, 0},
        {"anchor on beat 9", 5.5, 4.5, -inf, inf, {0.5, 2.5, 6.5, 8.5, 10.5, 12.5, 14.5, 16.5, 18.5}, 0},
        {"beats on the range's ends are filled", 5.0, 4.0, 2.0, 6.0, {2, 6}, 0},
        {"an anchor 0.1 s after its detected beat", 5.1, 4.0, -inf, inf, {0, 2, 6, 8, 10, 12, 14, 16, 18}, 0.1},
        {"an anchor between beats is first moved back to its beat", 5.0 + 0.5 / 3, 4.0 + 0.5 / 3, -inf, inf,
         {0, 2, 6, 8, 10, 12, 14, 16, 18}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto points = SyncPointFitter::fit(tab, {}, {}, audio, c.anchorAudio, c.anchorTab, c.from, c.through, 4);
        EXPECT_EQ(tabTimes(points), c.tabTimes);
        for (const auto& p : points) {
            EXPECT_NEAR(p.audioTime, 1.0 + p.tabTime + c.delay, 1e-9) << p.tabTime;
            EXPECT_EQ(p.automatic, std::optional<bool>(true));
            EXPECT_FALSE(p.bar);
        }
    }

    // A slower recording (0.6 s beats): the anchor a third of a tab beat after beat 8 is moved back
    // a third of a recording beat, and the predictions do not carry that third.
    const auto slow = test::evenTimes(40, 1.0, 0.6);
    // A third of a beat is 0.2 s in the recording but about 0.167 s in the tab. Taking the tab's
    // amount off the recording time would leave 0.033 s in the predictions.
    const auto points = SyncPointFitter::fit(tab, {}, {}, slow, 1.0 + 8 * 0.6 + 0.2, 4.0 + 0.5 / 3, -inf, inf, 4);
    ASSERT_FALSE(points.empty());
    for (const auto& p : points) EXPECT_NEAR(p.audioTime, 1.0 + 0.6 * (p.tabTime / 0.5), 1e-9) << p.tabTime;
}

TEST(SyncPointFitter, NearTiesGoToTheCandidateNearestThePrediction) {
    const auto tab = test::evenTimes(40, 0, 0.5);
    const auto audio = test::evenTimes(40, 1.0, 0.5);
    // Tab beat 12 (6.0 s) is predicted at 7.0 s (frame 700); its window holds the one onset at 6.0 s.
    struct Case {
        const char* name;
        float guitarFar, guitarNear, bassFar, bassNear;  // at 6.95 s (frame 695) and 7.02 s (frame 702)
        double chosen;
    };
    // Score differences of 5e-10 count as ties and 2e-9 does not. In a tie 7.02, 0.02 s from the
    // prediction, beats 6.95, 0.05 s from it. The tiny amounts sit in the bass envelope because
    // floats near 0.5 are about 6e-8 apart and could not hold them.
    const std::vector<Case> cases = {
        {"the nearer is higher by 5e-10", 0.5F, 0.5F, 0.0F, 5e-10F, 7.02},
        {"the farther is higher by 5e-10", 0.5F, 0.5F, 5e-10F, 0.0F, 7.02},
        {"the farther is higher by 2e-9", 0.5F, 0.5F, 2e-9F, 0.0F, 6.95},
        {"the farther is clearly higher", 0.6F, 0.5F, 0.0F, 0.0F, 6.95},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> guitar(1000, 0.0F), bass(1000, 0.0F);
        guitar[695] = c.guitarFar;
        guitar[702] = c.guitarNear;
        bass[695] = c.bassFar;
        bass[702] = c.bassNear;
        // The keys part has an onset but no envelope, and must not upset the choice.
        const auto points = SyncPointFitter::fit(tab, {{"guitar", {6.0}}, {"bass", {6.0}}, {"keys", {6.0}}},
                                                 {{"guitar", guitar}, {"bass", bass}}, audio, 5.0, 4.0, -inf, inf, 4);
        const auto it = std::find_if(points.begin(), points.end(), [](const SyncPoint& p) { return p.tabTime == 6.0; });
        ASSERT_NE(it, points.end());
        EXPECT_NEAR(it->audioTime, c.chosen, 1e-9);
    }
}

TEST(SyncPointFitter, ScoresOnsetsScaledToTheRecordingsBeat) {
    // The recording's beat is 0.6 s against the tab's 0.5 s: an onset a quarter tab beat after beat
    // 12 sounds 0.15 s after its beat's recording time.
    const auto tab = test::evenTimes(40, 0, 0.5);
    const auto audio = test::evenTimes(40, 1.0, 0.6);
    std::vector<float> flux(2000, 0.0F);
    const double beat12 = 1.0 + 12 * 0.6;  // 8.2
    // Rounded because the product may land just under 840, which the cast alone would cut to 839.
    // Using the tab's 0.125 s unscaled would place the beat at 8.275 s instead of 8.25 s.
    flux[static_cast<std::size_t>(std::lround((beat12 + 0.05 + 0.15) * 100))] = 3.0F;  // the beat really falls 0.05 s late
    const auto points = SyncPointFitter::fit(tab, {{"drums", {6.125}}}, {{"drums", flux}}, audio, 1.0 + 8 * 0.6, 4.0,
                                             -inf, inf, 4);
    const auto it = std::find_if(points.begin(), points.end(), [](const SyncPoint& p) { return p.tabTime == 6.0; });
    ASSERT_NE(it, points.end());
    EXPECT_NEAR(it->audioTime, beat12 + 0.05, 1e-9);
}

TEST(SyncPointFitter, RepairsOnlyIsolatedOutliers) {
    // An offset is tab time minus recording time, so a larger one makes the point sound earlier.
    auto points = [](std::vector<double> offsets) {
        std::vector<SyncPoint> list;
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            const double tab = 10.0 + static_cast<double>(i);
            list.push_back(SyncPoint::make(tab - offsets[i], tab, std::nullopt, true));
        }
        return list;
    };
    const auto repaired = SyncPointFitter::repairOutliers(points({0, 0, 0.2, 0, 0}), 0.06);
    EXPECT_DOUBLE_EQ(repaired[2].audioTime, 12.0);
    EXPECT_EQ(repaired[2].tabTime, 12.0);
    // These must come back unchanged: 0.05 is within the 0.06 limit, and in the second list the
    // odd point has a single point before it. In the ramp each inner offset lies midway between
    // its neighbours, so a steady drift is no outlier.
    for (const auto& offsets : {std::vector<double>{0, 0, 0.05, 0, 0}, std::vector<double>{0, 0.2, 0, 0},
                                std::vector<double>{0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6},  // a tempo ramp
                                std::vector<double>{0.3, 0, 0, 0, 0.3}}) {              // the outer two stay
        EXPECT_EQ(SyncPointFitter::repairOutliers(points(offsets), 0.06), points(offsets));
    }
    // Repairs read the offsets as given: had the first repair (to 0.1) fed back, the second point
    // would match its neighbours and stay.
    const auto two = SyncPointFitter::repairOutliers(points({0, 0, 0.2, 0.2, 0, 0}), 0.06);
    // 0.1 is midway between the direct neighbours' offsets as given, 0 and 0.2; the same holds for
    // the next point, seen from the other side.
    EXPECT_DOUBLE_EQ(two[2].audioTime, 12.0 - 0.1);
    EXPECT_DOUBLE_EQ(two[3].audioTime, 13.0 - 0.1);
}

TEST(SyncPointFitter, BrokenBeatListsGiveFinitePoints) {
    const auto tab = test::evenTimes(40, 0, 0.5);
    std::vector<double> repeatedTab;
    for (std::size_t i = 0; i < 40; ++i) repeatedTab.push_back(static_cast<double>(i / 2) * 0.5);
    auto withNan = tab;
    withNan[3] = withNan[17] = NAN;
    auto descending = tab;
    std::reverse(descending.begin(), descending.end());
    const std::vector<double> sameBeat(12, 5.0);
    std::vector<double> repeatedAudio;
    for (std::size_t i = 0; i < 40; ++i) repeatedAudio.push_back(1.0 + static_cast<double>(i / 3) * 0.5);

    struct Case {
        const char* name;
        std::vector<double> tab, audio;
        double anchorAudio, anchorTab;
        std::vector<double> onsets;
    };
    // Repeated beats make gaps of zero, NaN and descending beats break the order a bisection
    // needs, and the far anchors put the beat count well outside both lists.
    const std::vector<Case> cases = {
        {"one recording beat repeated", tab, sameBeat, 5.0, 4.0, {}},
        {"recording beats in threes", tab, repeatedAudio, 5.0, 4.0, {}},
        {"tab beats in pairs", repeatedTab, test::evenTimes(40, 1.0, 0.5), 5.0, 4.0, {}},
        {"tab beats holding NaN", withNan, test::evenTimes(40, 1.0, 0.5), 5.0, 4.0, {1, NAN, 2, -INFINITY, 3}},
        {"tab beats descending", descending, test::evenTimes(40, 1.0, 0.5), 5.0, 4.0, {3, 1, 2}},
        {"an anchor before every beat", tab, test::evenTimes(40, 1.0, 0.5), -100, -50, {}},
        {"an anchor far after every beat", tab, test::evenTimes(40, 1.0, 0.5), 1e9, 1e9, {}},
        {"an anchor that is not a number", tab, test::evenTimes(40, 1.0, 0.5), NAN, NAN, {}},
    };
    std::vector<float> flux(3000, 1.0F);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto points = SyncPointFitter::fit(c.tab, {{"guitar", c.onsets}}, {{"guitar", flux}}, c.audio,
                                                 c.anchorAudio, c.anchorTab, -inf, inf, 4);
        // An empty list passes too: fit may return no points for such input, but no NaN or
        // infinity.
        for (const auto& p : points) {
            EXPECT_TRUE(std::isfinite(p.audioTime)) << p.tabTime;
            EXPECT_TRUE(std::isfinite(p.tabTime));
        }
    }
}
