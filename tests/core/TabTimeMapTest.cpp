/*
 * Checks the map between recording time and tab time that is built from sync points. Neighbouring
 * points form segments whose slope is kept between 0.5 and 2, the outer segments extend past the
 * ends, and an offset serves when there are no points. Pinning one point or merging automatic ones
 * removes points that are too close or would need a slope outside that range. Points are kept in
 * order, which both the lookup and these neighbour tests rely on.
 */
#include <gtest/gtest.h>

#include "core/sync/TabTimeMap.h"

using namespace harmolade;

namespace {

// The automatic field stays absent here, which makes the point a pinned one.
SyncPoint user(double a, double t) { return SyncPoint::make(a, t); }
SyncPoint autoPoint(double a, double t) { return SyncPoint::make(a, t, std::nullopt, true); }

}  // namespace

TEST(TabTimeMap, MapsBothWays) {
    struct Case {
        const char* name;
        std::vector<SyncPoint> points;
        double offset;
        double audio;
        double tab;         // tabTime(audio)
        double backAudio;   // audioTime(tab)
    };
    // A segment starts from its first point, so with slope 3 held to 2, audio 10 maps to 20 and
    // not to the second point's 30. Before the first point the slope is (25 − 20) / 10 = 0.5,
    // giving 20 − 0.5 · 10 = 15; after the last it is 2, giving 25 + 2 · 20 = 65.
    const std::vector<Case> cases = {
        {"no points uses the offset", {}, 2.0, 5.0, 7.0, 5.0},
        {"one point ignores the offset", {user(10, 13)}, 100.0, 20.0, 23.0, 20.0},
        {"slope 3 clamps to 2", {user(0, 0), user(10, 30)}, 0, 5.0, 10.0, 5.0},
        {"at the last point of a clamped segment", {user(0, 0), user(10, 30)}, 0, 10.0, 20.0, 10.0},
        {"slope 0.2 clamps to 0.5", {user(0, 0), user(10, 2)}, 0, 4.0, 2.0, 4.0},
        {"equal audio times, rising tab: slope 2", {user(5, 0), user(5, 1)}, 0, 6.0, 2.0, 6.0},
        {"equal audio and tab times: slope 0.5", {user(5, 3), user(5, 3)}, 0, 7.0, 4.0, 7.0},
        {"before the first point: first segment", {user(10, 20), user(20, 25), user(30, 45)}, 0, 0.0, 15.0, 0.0},
        {"after the last point: last segment", {user(10, 20), user(20, 25), user(30, 45)}, 0, 40.0, 65.0, 40.0},
        {"on an inner point: its tab time", {user(10, 20), user(20, 25), user(30, 45)}, 0, 20.0, 25.0, 20.0},
        {"points given out of order are sorted", {user(30, 45), user(10, 20), user(20, 25)}, 0, 15.0, 22.5, 15.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TabTimeMap map(c.points, c.offset);
        EXPECT_DOUBLE_EQ(map.tabTime(c.audio), c.tab);
        // The way back must use the same limited slope, or a clamped segment would not return to
        // its starting time.
        EXPECT_DOUBLE_EQ(map.audioTime(c.tab), c.backAudio);
    }
}

TEST(TabTimeMap, OffsetOnlyRoundTripsExactly) {
    const TabTimeMap map({}, 0.5);
    // These values and their sums with 0.5 are exact in binary, so no tolerance is needed.
    for (double a : {0.0, 0.25, 123.5, -7.25, 1e6}) EXPECT_EQ(map.audioTime(map.tabTime(a)), a);
}

TEST(TabTimeMap, ConstructorSortsStably) {
    const TabTimeMap map({user(2, 5), autoPoint(1, 1), user(1, 2)}, 0);
    ASSERT_EQ(map.points().size(), 3U);
    // Two points share audio time 1, and the one given first stays first.
    EXPECT_EQ(map.points()[0], autoPoint(1, 1));
    EXPECT_EQ(map.points()[1], user(1, 2));
    EXPECT_EQ(map.points()[2], user(2, 5));
}

TEST(TabTimeMap, PinAndMerge) {
    enum class Op { pin, merge };
    struct Case {
        const char* name;
        std::vector<SyncPoint> before;
        Op op;
        std::vector<SyncPoint> added;
        double gap;
        std::vector<SyncPoint> after;
    };
    SyncPoint withBar = SyncPoint::make(11.5, 11.5, 7);
    // Before a pinned point, automatic ones are tested again after each removal. Against (5.2, 12)
    // the slopes are 7/0.2, 8/1.2 and 12/5.2 ≈ 2.3, all above 2, so all three go. Against (5.2, 8)
    // the nearer point goes, but 8/5.2 ≈ 1.5 lets (0, 0) stay.
    const std::vector<Case> cases = {
        {"pin drops a point exactly the gap away", {user(0, 0), user(10, 10), user(20, 20)}, Op::pin,
         {withBar}, 1.5, {user(0, 0), withBar, user(20, 20)}},
        {"pin drops a point the gap away in tab time only", {user(0, 0), user(30, 10)}, Op::pin,
         {user(20, 11.5)}, 1.5, {user(0, 0), user(20, 11.5)}},
        {"pin drops an automatic point close by", {autoPoint(5, 5), user(20, 20)}, Op::pin, {user(5.5, 5.2)}, 1.5,
         {user(5.5, 5.2), user(20, 20)}},
        {"pin drops a point whose slope to it is 0.25", {user(6, 9), user(30, 33)}, Op::pin, {user(10, 10)}, 0.2,
         {user(10, 10), user(30, 33)}},
        {"pin keeps a clean neighbour and appends the point as given", {user(0, 0)}, Op::pin,
         {autoPoint(10, 12)}, 1.5, {user(0, 0), autoPoint(10, 12)}},
        {"merge discards old automatic points", {autoPoint(1, 1), autoPoint(2, 2)}, Op::merge, {autoPoint(5, 5)},
         1.0, {autoPoint(5, 5)}},
        {"merge drops automatic points near a pinned one", {user(10, 10)}, Op::merge,
         {autoPoint(10.5, 20), autoPoint(20, 20)}, 1.0, {user(10, 10), autoPoint(20, 20)}},
        {"automatic after a pinned point going back in audio goes", {user(10, 10)}, Op::merge,
         {autoPoint(8, 12)}, 1.0, {user(10, 10)}},
        {"automatic points before a conflicting pinned point go one by one", {user(5.2, 12)}, Op::merge,
         {autoPoint(0, 0), autoPoint(4, 4), autoPoint(5, 5)}, 0.1, {user(5.2, 12)}},
        {"re-test keeps the earlier point when it fits", {user(5.2, 8)}, Op::merge,
         {autoPoint(0, 0), autoPoint(5, 5)}, 0.1, {autoPoint(0, 0), user(5.2, 8)}},
        {"two conflicting pinned points both stay", {user(0, 0), user(1, 10)}, Op::merge, {}, 1.0,
         {user(0, 0), user(1, 10)}},
        {"of two conflicting automatic points the later in tab order goes", {}, Op::merge,
         {autoPoint(0, 0), autoPoint(10, 10), autoPoint(9, 11), autoPoint(20, 20)}, 1.0,
         {autoPoint(0, 0), autoPoint(10, 10), autoPoint(20, 20)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TabTimeMap map(c.before, 3.0);
        if (c.op == Op::pin)
            map.pin(c.added.front(), c.gap);
        else
            map.merging(c.added, c.gap);
        EXPECT_EQ(map.points(), c.after);
        // Editing points must leave the offset alone, since it applies again once no points are
        // left.
        EXPECT_EQ(map.offset(), 3.0);
    }
}

TEST(TabTimeMap, NotANumberSlopeCountsAsOutside) {
    // The same point again: 0/0 is not a number, so the old copy goes (a negative gap lets it past the gap test).
    TabTimeMap map({autoPoint(5, 5)}, 0);
    map.pin(user(5, 5), -1.0);
    // NaN fails every ordered comparison, so the point goes only if the test asks whether the
    // slope is inside the range. Asking whether it is below 0.5 or above 2 would keep it.
    EXPECT_EQ(map.points(), std::vector<SyncPoint>{user(5, 5)});
}
