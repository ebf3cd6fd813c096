/*
 * Checks the sync point value: its optional fields, its JSON form, equality, hashing and the
 * filter for pinned points. A point is pinned unless its automatic field is true, so absent and
 * false act alike there. Equality still tells the two apart.
 */
#include <unordered_set>

#include <gtest/gtest.h>

#include "core/sync/SyncPoint.h"

using namespace harmolade;

TEST(SyncPoint, UserPointsCarryNoAutomaticValue) {
    EXPECT_FALSE(SyncPoint::make(1, 2).automatic.has_value());
    EXPECT_EQ(SyncPoint::make(1, 2, 3, true).automatic, true);
    EXPECT_EQ(*json::encodeJson(toJson(SyncPoint::make(1.5, 2))), R"({"audioTime":1.5,"tabTime":2.0})");
    EXPECT_EQ(*json::encodeJson(toJson(SyncPoint::make(1, 2, 7, true))),
              R"({"audioTime":1.0,"tabTime":2.0,"bar":7,"automatic":true})");
}

TEST(SyncPoint, DecodesOptionalFieldsAndRejectsWrongTypes) {
    struct Case {
        const char* text;
        bool decodes;
        bool pinned;
    };
    // Null counts as absent and an unknown key is ignored, but a wrong type is refused even in an
    // optional field: 1.5 is no bar and 1 is no boolean.
    const Case cases[] = {
        {R"({"audioTime":1,"tabTime":2})", true, true},
        {R"({"audioTime":1,"tabTime":2,"bar":null,"automatic":null,"extra":"x"})", true, true},
        {R"({"audioTime":1,"tabTime":2,"automatic":false})", true, true},
        {R"({"audioTime":1,"tabTime":2,"automatic":true,"bar":4})", true, false},
        {R"({"tabTime":2})", false, false},
        {R"({"audioTime":"1","tabTime":2})", false, false},
        {R"({"audioTime":1,"tabTime":2,"bar":1.5})", false, false},
        {R"({"audioTime":1,"tabTime":2,"automatic":1})", false, false},
        {R"([1,2])", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (!c.decodes) {
            EXPECT_THROW(syncPointFromJson(json::parse(c.text)), json::JsonDecodeError);
            continue;
        }
        const SyncPoint p = syncPointFromJson(json::parse(c.text));
        EXPECT_EQ(p.isPinned(), c.pinned);
        // A null field comes back as absent after the round trip, which still compares equal
        // because null was already decoded as absent.
        EXPECT_EQ(syncPointFromJson(json::parse(*json::encodeJson(toJson(p)))), p);
    }
}

TEST(SyncPoint, EqualityAndHashDistinguishAbsentFromFalse) {
    SyncPoint absent = SyncPoint::make(1, 2);
    SyncPoint explicitFalse = absent;
    explicitFalse.automatic = false;
    EXPECT_NE(absent, explicitFalse);
    EXPECT_TRUE(explicitFalse.isPinned());
    std::unordered_set<SyncPoint> set{absent, explicitFalse, SyncPoint::make(1, 2)};
    // The third point equals the first, so three insertions leave two elements.
    EXPECT_EQ(set.size(), 2U);
    // 0.0 == -0.0, and equal keys must have equal hashes or an unordered set could hold both.
    EXPECT_EQ(std::hash<SyncPoint>{}(SyncPoint::make(0.0, 1)), std::hash<SyncPoint>{}(SyncPoint::make(-0.0, 1)));
}

TEST(SyncPoint, PinnedKeepsUserPointsInOrder) {
    SyncPoint f = SyncPoint::make(3, 3);
    f.automatic = false;
    const std::vector<SyncPoint> points{SyncPoint::make(1, 1), SyncPoint::make(2, 2, {}, true), f};
    EXPECT_EQ(pinned(points), (std::vector<SyncPoint>{points[0], f}));
}
