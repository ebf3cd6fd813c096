// The practice tracker fed tick by tick, as the song screen's player clock would.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "app/practice/PracticeTracker.h"

using namespace harmolade;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Bars of equal length from tab time 0, numbered from `firstNumber`.
std::vector<PlayedBar> equalBars(int count, double length, double start = 0, int firstNumber = 0) {
    std::vector<PlayedBar> bars;
    for (int i = 0; i < count; ++i)
        bars.push_back({start + i * length, start + (i + 1) * length, firstNumber + i});
    return bars;
}

TrickySection openSection(int first, int last) {
    return TrickySection{Uuid::random(), first, last, std::nullopt, Date{1}, std::nullopt, 0, std::nullopt};
}

// Plays a song into a tracker: a 60 Hz clock over a linear time map, with the song screen's own
// work when playback starts.
struct Player {
    PracticeTracker& tracker;
    TabTimeMap map{{}, 0};  // tab time = recording time + offset
    double duration = 80;
    float rate = 1;
    bool looping = false;

    void tick(double time) { tracker.update(looping, time, map.tabTime(time), rate, duration); }

    // What the song screen does when play starts at `time`.
    void start(double time) {
        tracker.runIsClean = time < 1.5 || (!tracker.bars.empty() && map.tabTime(time) < tracker.bars.front().end);
        tracker.lastAudio = time;
    }

    // Ticks 1/60 s apart from `from` while below `to`; returns the last tick's time.
    double play(double from, double to) {
        double last = from;
        for (long k = 0;; ++k) {
            const double t = from + static_cast<double>(k) / 60.0;
            if (t >= to) break;
            tick(t);
            last = t;
        }
        return last;
    }
};

}  // namespace

TEST(PracticeTracker, CleanRunReportsOnceNearTheEnd) {
    struct Case {
        const char* name;
        float rate;
        double duration;
        std::optional<double> loopAt;  // a loop is set for one tick at this time
        std::optional<double> gap;     // one step this long at 40 s
        bool forgetLastTickAt40 = false;
        bool reports;
    };
    const std::vector<Case> cases = {
        {"full speed, no loop, no gap", 1.0F, 80, {}, {}, false, true},
        {"a step just under the gap", 1.0F, 80, {}, 0.29, false, true},
        {"rate 0.999", 0.999F, 80, {}, {}, false, false},
        {"rate not a number", std::numeric_limits<float>::quiet_NaN(), 80, {}, {}, false, false},
        {"a loop for one tick", 1.0F, 80, 30.0, {}, false, false},
        {"one gap of 0.3 s", 1.0F, 80, {}, 0.3, false, false},
        {"duration not known", 1.0F, 0, {}, {}, false, false},
        {"duration not a number", 1.0F, kNaN, {}, {}, false, false},
        {"bar times arrive during the run", 1.0F, 80, {}, {}, true, false},
    };
    for (const Case& c : cases) {
        PracticeTracker tracker;
        tracker.bars = equalBars(40, 2);
        std::vector<double> reportedAt;
        Player player{tracker};
        tracker.onPlayedThrough = [&] {
            EXPECT_FALSE(tracker.runIsClean);
            reportedAt.push_back(*tracker.lastAudio);
        };
        player.rate = c.rate;
        player.duration = c.duration;
        player.start(0);
        double t = player.play(0, 40);
        if (c.gap) {
            // A step that the tracker measures as at least (or, for 0.29, below) the gap.
            double next = t + *c.gap;
            while (next - t < *c.gap) next = std::nextafter(next, kInfinity);
            player.tick(next);
            t = next;
        }
        if (c.forgetLastTickAt40) tracker.lastAudio.reset();
        if (c.loopAt) {
            player.play(t + 1.0 / 60, *c.loopAt);
            player.looping = true;
            player.tick(*c.loopAt);
            player.looping = false;
            t = *c.loopAt;
        }
        player.play(t + 1.0 / 60, 90);

        if (!c.reports) {
            EXPECT_TRUE(reportedAt.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(reportedAt.size(), 1U) << c.name;
        const double end = c.duration - 0.6;
        EXPECT_GE(reportedAt[0], end) << c.name;
        EXPECT_LT(reportedAt[0] - 1.0 / 60, end) << c.name;  // the tick before it was short of the end
    }
}

TEST(PracticeTracker, CleanRunSurvivesNoBadTime) {
    for (const double bad : {kNaN, kInfinity, -kInfinity, 10.0}) {
        PracticeTracker tracker;
        Player player{tracker};
        int reports = 0;
        tracker.onPlayedThrough = [&] { ++reports; };
        player.start(0);
        player.play(0, 20);
        tracker.update(false, bad, bad, 1.0F, 80);  // 10.0: a step back
        EXPECT_FALSE(tracker.runIsClean) << bad;
        player.play(20, 90);
        tracker.update(false, kInfinity, kInfinity, 1.0F, 80);
        tracker.update(false, kInfinity, kInfinity, 1.0F, 80);
        EXPECT_EQ(reports, 0) << bad;
    }
}

TEST(PracticeTracker, BarsCountWhenPlayedFromNearTheirStartToTheirLastTenth) {
    struct Case {
        const char* name;
        double enterAt;    // a jump to this time (no tick before it)
        double playUntil;  // continuous ticks up to and including this time
        std::set<int> marked;
    };
    // 2 s bars: bar 0 is 0–2, bar 1 is 2–4, bar 2 is 4–6.
    const std::vector<Case> cases = {
        {"to 0.2 s before the end", 0, 1.8, {0}},
        {"to 0.25 s before the end", 0, 1.75, {}},
        {"entered 0.4 s in", 0.4, 1.9, {0}},
        {"entered 0.6 s in: only the next bar", 0.6, 3.9, {1}},
        {"entered a quarter in: only the next bar", 0.5, 3.9, {1}},
        {"straight on through three bars", 0, 5.9, {0, 1, 2}},
        {"entered at the very end of a bar", 1.95, 2.5, {}},
    };
    for (const Case& c : cases) {
        PracticeTracker tracker;
        tracker.bars = equalBars(3, 2);
        Player player{tracker};
        player.tick(c.enterAt);
        player.play(c.enterAt, c.playUntil);
        player.tick(c.playUntil);
        EXPECT_EQ(tracker.played, c.marked) << c.name;
        EXPECT_EQ(tracker.newlyPlayed, c.marked) << c.name;
    }
}

TEST(PracticeTracker, SparseTicksPlayStraightOnIntoTheNextBar) {
    // Ticks up to 0.3 s apart (a busy main thread) over 1 s bars: the first tick in bar 1 lands past
    // its first quarter, yet playback went straight on from bar 0, so bar 1 counts as entered at its start.
    PracticeTracker tracker;
    tracker.bars = equalBars(3, 1);
    Player player{tracker};
    for (const double time : {0.0, 0.28, 0.56, 0.84, 0.96, 1.255, 1.5, 1.75, 1.95}) player.tick(time);
    EXPECT_EQ(tracker.played, (std::set<int>{0, 1}));
}

TEST(PracticeTracker, AJumpIsNoStepOn) {
    // 0.29 s between two ticks is still playing on; exactly 0.3 s is a jump: it ends a clean run
    // and enters the next bar as a jump does.
    PracticeTracker tracker;
    tracker.bars = equalBars(3, 0.2);
    Player player{tracker};
    player.start(0);
    player.tick(0);
    player.tick(0.29);
    EXPECT_TRUE(tracker.runIsClean);

    PracticeTracker jumpy;
    jumpy.bars = equalBars(3, 0.2);
    Player jumper{jumpy};
    jumper.start(0);
    jumper.tick(0);
    jumper.tick(0.3);  // half-way into bar 1, straight from bar 0 but not continuously
    EXPECT_FALSE(jumpy.runIsClean);
    EXPECT_FALSE(jumpy.enteredNearStart);
    jumper.play(0.3, 0.4);
    EXPECT_TRUE(jumpy.played.empty());

    // From the bar before, a jump in past the first quarter does not count as playing straight on.
    PracticeTracker jumped;
    jumped.bars = equalBars(3, 2);
    Player other{jumped};
    other.tick(0);
    other.play(0, 1.0);
    other.tick(3.0);
    other.play(3.0, 3.95);
    EXPECT_TRUE(jumped.played.empty());
}

TEST(PracticeTracker, SlowPlayInsideALoopCountsAndStoredBarsAreNotAddedAgain) {
    PracticeTracker tracker;
    tracker.bars = equalBars(4, 2, 0, 10);  // bar numbers 10–13
    tracker.played = {11};
    Player player{tracker};
    player.rate = 0.5F;
    player.looping = true;
    player.tick(0);
    player.play(0, 7.95);
    EXPECT_EQ(tracker.played, (std::set<int>{10, 11, 12, 13}));
    EXPECT_EQ(tracker.newlyPlayed, (std::set<int>{10, 12, 13}));
    EXPECT_EQ(tracker.current, 3U);  // an index, while the bar number is 13
}

TEST(PracticeTracker, TicksOutsideTheBarsClearTheCurrentBar) {
    PracticeTracker tracker;
    tracker.bars = equalBars(2, 2);
    tracker.update(false, 0.0, 0.0, 1, 80);
    tracker.update(false, 0.1, 0.1, 1, 80);
    ASSERT_EQ(tracker.current, 0U);
    // The tab time leaves the bars while the recording plays on, then comes back 0.6 s into bar 1:
    // without a current bar, bar 1 is judged by how far into it play came in.
    tracker.update(false, 0.2, 50.0, 1, 80);
    EXPECT_FALSE(tracker.current.has_value());
    tracker.update(false, 0.3, 2.6, 1, 80);
    EXPECT_FALSE(tracker.enteredNearStart);
    for (double t = 0.4, tab = 2.7; tab < 4.0; t += 0.1, tab += 0.1) tracker.update(false, t, tab, 1, 80);
    EXPECT_TRUE(tracker.played.empty());

    tracker.update(false, 2.0, kNaN, 1, 80);
    EXPECT_FALSE(tracker.current.has_value());
    tracker.update(false, 2.1, -kInfinity, 1, 80);
    EXPECT_FALSE(tracker.current.has_value());
}

TEST(PracticeTracker, BadTicksNeverMarkABar) {
    // Play into bar 0's 1.7 s (before its last tenth), then one bad tick that lands in the last tenth.
    struct Case {
        const char* name;
        double time;
        double tabTime;
    };
    const std::vector<Case> cases = {
        {"time not a number", kNaN, 1.9},
        {"infinite time", kInfinity, 1.9},
        {"backward time", 0.5, 1.9},
        {"tab time not a number", 1.75, kNaN},
        {"infinite tab time", 1.75, kInfinity},
    };
    for (const Case& c : cases) {
        PracticeTracker tracker;
        tracker.bars = equalBars(2, 2);
        Player player{tracker};
        player.tick(0);
        player.play(0, 1.7);
        EXPECT_NO_THROW(tracker.update(false, c.time, c.tabTime, std::numeric_limits<float>::quiet_NaN(), kNaN));
        EXPECT_TRUE(tracker.played.empty()) << c.name;
    }
}

TEST(PracticeTracker, LeftLoopsBelowFullSpeedAreOfferedOnce) {
    PracticeTracker tracker;
    tracker.bars = equalBars(10, 2);
    std::vector<BarRange> offers;
    tracker.onSuggestTricky = [&](BarRange range) {
        EXPECT_TRUE(tracker.offered.count(range));
        EXPECT_EQ(tracker.loopBars, range);  // the loop being left is still there
        offers.push_back(range);
    };
    const PracticeTracker::TabSpan bars4to5{8.0, 12.0};

    tracker.loopChanged(bars4to5);
    EXPECT_EQ(tracker.loopBars, (BarRange{4, 5}));
    tracker.loopRestarted(0.7F);
    tracker.loopRestarted(0.8F);
    EXPECT_EQ(tracker.loopRestarts, 2);
    EXPECT_EQ(tracker.loopTopRate, 0.8F);
    tracker.loopRestarted(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(tracker.loopTopRate, 0.8F);
    tracker.loopChanged(std::nullopt);
    ASSERT_EQ(offers, (std::vector<BarRange>{{4, 5}}));
    EXPECT_FALSE(tracker.loopBars);
    EXPECT_EQ(tracker.loopRestarts, 0);
    EXPECT_EQ(tracker.loopTopRate, 0.0F);

    // The same range again, at any speed: already offered.
    tracker.loopChanged(bars4to5);
    tracker.loopRestarted(0.5F);
    tracker.loopChanged(std::nullopt);
    EXPECT_EQ(offers.size(), 1U);

    // Not offered: a pass at full speed, or no pass at all.
    tracker.loopChanged(PracticeTracker::TabSpan{0.0, 4.0});
    tracker.loopRestarted(0.6F);
    tracker.loopRestarted(1.0F);
    tracker.loopChanged(PracticeTracker::TabSpan{12.0, 16.0});  // replaced, not only cleared
    tracker.loopChanged(std::nullopt);
    EXPECT_EQ(offers.size(), 1U);
    EXPECT_EQ(tracker.offered.size(), 1U);

    // Passes without a loop in bars do nothing.
    tracker.loopRestarted(0.5F);
    EXPECT_EQ(tracker.loopRestarts, 0);
}

TEST(PracticeTracker, PassesOverOpenSectionsAreCountedAndBlockTheOffer) {
    PracticeTracker tracker;
    tracker.bars = equalBars(10, 2);
    const TrickySection overlapping = openSection(5, 7);
    const TrickySection apart = openSection(9, 9);
    tracker.openSections = {overlapping, apart};
    int offers = 0;
    tracker.onSuggestTricky = [&](BarRange) { ++offers; };

    tracker.loopChanged(PracticeTracker::TabSpan{8.0, 12.0});
    tracker.loopRestarted(0.8F);
    tracker.loopRestarted(0.6F);
    tracker.loopChanged(std::nullopt);

    ASSERT_EQ(tracker.sectionLoops.size(), 1U);
    EXPECT_EQ(tracker.sectionLoops.at(overlapping.id), (PracticeTracker::SectionLoops{2, 0.8F}));
    EXPECT_EQ(offers, 0);
    EXPECT_TRUE(tracker.offered.empty());
}

TEST(PracticeTracker, LoopsMapToBars) {
    PracticeTracker tracker;
    tracker.bars = equalBars(10, 2);
    const std::vector<std::pair<PracticeTracker::TabSpan, std::optional<BarRange>>> cases = {
        {{8.0, 12.0}, BarRange{4, 5}},
        {{7.95, 12.05}, BarRange{4, 5}},   // ends 0.05 s outside
        {{8.05, 11.95}, BarRange{4, 5}},   // ends 0.05 s inside
        {{8.5, 9.5}, BarRange{4, 4}},      // inside one bar: the bar at its middle
        {{7.5, 10.5}, BarRange{4, 4}},     // only bar 4 lies wholly inside
        {{100.0, 101.0}, std::nullopt},
        {{-3.0, -1.0}, std::nullopt},
    };
    for (const auto& [span, expected] : cases) {
        tracker.loopChanged(span);
        EXPECT_EQ(tracker.loopBars, expected) << span.lower << "…" << span.upper;
    }
    tracker.bars.clear();
    tracker.loopChanged(PracticeTracker::TabSpan{8.0, 12.0});
    EXPECT_FALSE(tracker.loopBars);
}

TEST(PracticeTracker, BarLookup) {
    PracticeTracker tracker;
    EXPECT_FALSE(tracker.barIndex(1.0));
    // A gap between bars 1 and 2 belongs to bar 1.
    tracker.bars = {{1.0, 2.0, 0}, {2.0, 3.0, 1}, {4.0, 5.0, 2}};
    const std::vector<std::pair<double, std::optional<std::size_t>>> cases = {
        {0.99, std::nullopt}, {1.0, 0U}, {1.99, 0U}, {2.0, 1U}, {3.5, 1U}, {4.0, 2U}, {4.99, 2U},
        {5.0, std::nullopt}, {kNaN, std::nullopt}, {kInfinity, std::nullopt},
    };
    for (const auto& [t, expected] : cases) {
        tracker.current.reset();
        EXPECT_EQ(tracker.barIndex(t), expected) << t;
        tracker.current = 2;  // the shortcut through the current bar finds the same
        EXPECT_EQ(tracker.barIndex(t), expected) << t;
        tracker.current = 7;  // a stale index past the end is not trusted
        EXPECT_EQ(tracker.barIndex(t), expected) << t;
    }
}

TEST(PracticeTracker, CountIn) {
    using CountIn = PracticeTracker::CountIn;
    auto beatsEvery = [](double interval, double until) {
        std::vector<double> beats;
        for (int i = 0; i * interval < until; ++i) beats.push_back(i * interval);
        return beats;
    };
    struct Case {
        const char* name;
        std::vector<PlayedBar> bars;
        std::vector<double> beats;
        TabTimeMap map;
        double start;
        std::optional<CountIn> expected;
    };
    const std::vector<Case> cases = {
        {"2 s bars", equalBars(10, 2), beatsEvery(0.5, 20), {{}, 0}, 4.0, CountIn{4, 0.5}},
        {"3.25 s bars", equalBars(10, 3.25), beatsEvery(0.5, 32.5), {{}, 0}, 6.5, CountIn{7, 0.5}},
        {"beats too close", equalBars(10, 2), beatsEvery(0.1, 20), {{}, 0}, 4.0, std::nullopt},
        {"beats too far apart", equalBars(10, 8), beatsEvery(2.0, 80), {{}, 0}, 4.0, std::nullopt},
        {"before the first bar", equalBars(10, 2, 4.0), beatsEvery(0.5, 24), {{}, 0}, 1.0, CountIn{4, 0.5}},
        {"no bars", {}, beatsEvery(0.5, 20), {{}, 0}, 4.0, CountIn{4, 0.5}},
        {"one beat", equalBars(10, 2), {1.0}, {{}, 0}, 4.0, std::nullopt},
        {"no beats", equalBars(10, 2), {}, {{}, 0}, 4.0, std::nullopt},
        {"after the last beat", equalBars(10, 2), beatsEvery(0.5, 20), {{}, 0}, 30.0, CountIn{4, 0.5}},
        {"one-beat bars count two", equalBars(10, 0.5), beatsEvery(0.5, 5), {{}, 0}, 1.0, CountIn{2, 0.5}},
        {"long bars count eight", equalBars(4, 6), beatsEvery(0.5, 24), {{}, 0}, 1.0, CountIn{8, 0.5}},
        // The tab runs 1 s ahead of the recording: the tab time of 3.0 s is 4.0 s, bar 2.
        {"offset map", equalBars(10, 2), beatsEvery(0.5, 20), {{}, 1.0}, 3.0, CountIn{4, 0.5}},
    };
    for (const Case& c : cases) {
        PracticeTracker tracker;
        tracker.bars = c.bars;
        tracker.beats = c.beats;
        const auto plan = tracker.beatsPerBar(c.map, c.start);
        ASSERT_EQ(plan.has_value(), c.expected.has_value()) << c.name;
        if (!plan) continue;
        EXPECT_EQ(plan->beats, c.expected->beats) << c.name;
        EXPECT_NEAR(plan->interval, c.expected->interval, 1e-12) << c.name;
    }
}
