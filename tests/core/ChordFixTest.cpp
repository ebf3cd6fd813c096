/*
 * Checks that a chord fix survives the trip through JSON, that bad input throws, and that equality
 * and hashing agree.
 */
#include <gtest/gtest.h>

#include "core/chords/ChordFix.h"

using namespace harmolade;

TEST(ChordFix, RoundTripsAndDropsExtraKeys) {
    const ChordFix fix{1.25, 3.5, "C#:min7"};
    EXPECT_EQ(*json::encodeJson(toJson(fix)), R"({"start":1.25,"end":3.5,"label":"C#:min7"})");
    EXPECT_EQ(chordFixFromJson(json::parse(*json::encodeJson(toJson(fix)))), fix);
    // Keys may come in any order and whole numbers are accepted; writing restores a fixed order
    // and decimal form, and the unknown key is gone.
    const ChordFix extra = chordFixFromJson(json::parse(R"({"label":"G:maj","end":2,"start":1,"by":"x"})"));
    EXPECT_EQ(*json::encodeJson(toJson(extra)), R"({"start":1.0,"end":2.0,"label":"G:maj"})");
}

TEST(ChordFix, LabelIsStoredUnchecked) {
    EXPECT_EQ(chordFixFromJson(json::parse(R"({"start":1,"end":0,"label":"not a chord"})")).label, "not a chord");
}

TEST(ChordFix, RejectsMissingOrMistypedKeys) {
    for (const char* text : {R"({"start":1,"end":2})", R"({"start":"1","end":2,"label":"C"})",
                             R"({"start":1,"end":2,"label":5})", R"({"start":1,"end":null,"label":"C"})", "[]"})
        EXPECT_THROW(chordFixFromJson(json::parse(text)), json::JsonDecodeError) << text;
}

TEST(ChordFix, SignedZeroStartsAreEqualAndHashAlike) {
    const ChordFix positive{0.0, 1, "C"};
    // -0.0 equals 0.0 but has other bits, so a hash over the raw bits would break the rule that
    // equal keys hash alike.
    const ChordFix negative{-0.0, 1, "C"};
    EXPECT_EQ(positive, negative);
    EXPECT_EQ(std::hash<ChordFix>{}(positive), std::hash<ChordFix>{}(negative));
}
