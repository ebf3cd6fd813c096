// The practice record of a song: learned fraction, section labels, marking with its merge rules,
// and reading sections from song.json.

#include <limits>

#include <gtest/gtest.h>

#include "shared/Song.h"

using namespace harmolade;

namespace {

// Bars are zero-based and lastBar is included. With the defaults the section is open, has no loops
// and carries no rate. Each call draws a new id, so two sections with the same bars still compare
// unequal.
TrickySection section(std::int64_t first, std::int64_t last, std::optional<std::string> name = std::nullopt,
                      std::optional<Date> resolvedAt = std::nullopt, int loops = 0,
                      std::optional<float> bestRate = std::nullopt) {
    return TrickySection{Uuid::random(), first, last, std::move(name), Date{100}, resolvedAt, loops, bestRate};
}

// The list is present even when it is empty. A test that needs an absent list resets it or starts
// from a plain Song.
Song songWith(std::vector<TrickySection> sections) {
    Song song;
    song.id = Uuid::random();
    song.title = "Song";
    song.trickySections = std::move(sections);
    return song;
}

// Differs from the Date{100} that section() gives, so a check on markedAt can tell a fresh mark
// from an old one.
const Date kNow{700000000};

}  // namespace

// Without a positive bar count there is no fraction, even for a learned song. Otherwise learnedAt
// alone gives 1.0. Failing that, the result is the played bars inside the tab that no open section
// covers, divided by the bar count. With 10 bars and 0, 1, 2, 3 and 12 played, 12 lies beyond the
// tab and 2 and 3 are open, which leaves 2 / 10 = 0.2.
TEST(PracticeRecord, LearnedFraction) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> barCount;
        std::optional<Date> learnedAt;
        // An absent set and an empty one both count as nothing played.
        std::optional<std::set<std::int64_t>> played;
        std::vector<TrickySection> sections;
        std::optional<double> expected;
    };
    // The large rows rule out 32-bit bar numbers and any lastBar + 1 on the largest bar. With
    // 4000000000 bars, 4000000000 is beyond the tab and 3999999999 is open, so 2 / 4000000000 =
    // 0.5e-9 remains.
    const std::vector<Case> cases = {
        {"no bar count", std::nullopt, std::nullopt, std::set<std::int64_t>{0, 1}, {}, std::nullopt},
        {"no bar count, learned", std::nullopt, Date{5}, std::nullopt, {}, std::nullopt},
        {"zero bars, learned", 0, Date{5}, std::set<std::int64_t>{0}, {}, std::nullopt},
        {"negative bar count", -3, std::nullopt, std::set<std::int64_t>{0}, {}, std::nullopt},
        {"learned, nothing played", 40, Date{5}, std::nullopt, {}, 1.0},
        {"learned, open sections", 40, Date{5}, std::set<std::int64_t>{1}, {section(0, 39)}, 1.0},
        {"open bars wait, resolved count, beyond the tab ignored", 10, std::nullopt, std::set<std::int64_t>{0, 1, 2, 3, 12},
         {section(2, 3), section(0, 1, std::nullopt, Date{50})}, 0.2},
        {"nothing played", 10, std::nullopt, std::nullopt, {}, 0.0},
        {"empty played set", 1, std::nullopt, std::set<std::int64_t>{}, {}, 0.0},
        {"every bar", 4, std::nullopt, std::set<std::int64_t>{0, 1, 2, 3}, {}, 1.0},
        {"a bar numbered like the bar count is beyond the tab", 4, std::nullopt, std::set<std::int64_t>{0, 1, 2, 3, 4}, {}, 1.0},
        {"negative bar numbers are no bars", 4, std::nullopt, std::set<std::int64_t>{-4, -3, -2, -1, -5, 0}, {}, 0.25},
        {"huge open span", 4, std::nullopt, std::set<std::int64_t>{0, 3}, {section(3, 2147483647)}, 0.25},
        {"bars past 32 bits", 4000000000, std::nullopt, std::set<std::int64_t>{0, 3000000000, 3999999999, 4000000000},
         {section(3999999999, 4000000000)}, 0.5e-9},
        {"open span reaching the largest bar", 4, std::nullopt, std::set<std::int64_t>{0, 3},
         {section(3, std::numeric_limits<std::int64_t>::max())}, 0.25},
    };
    for (const Case& c : cases) {
        Song song = songWith(c.sections);
        song.barCount = c.barCount;
        song.learnedAt = c.learnedAt;
        song.playedBars = c.played;
        // The optionals are compared exactly, without a tolerance, so "no fraction" and 0.0 are
        // different results.
        EXPECT_EQ(song.learnedFraction(), c.expected) << c.name;
    }
}

TEST(PracticeRecord, OpenSectionsKeepStoredOrder) {
    // The first bars run 5, 1, 0, so a result sorted by bar would fail. The middle section is
    // resolved and has to drop out.
    Song song = songWith({section(5, 6), section(1, 2, std::nullopt, Date{1}), section(0, 0)});
    const auto open = song.openTrickySections();
    ASSERT_EQ(open.size(), 2U);
    EXPECT_EQ(open[0], (*song.trickySections)[0]);
    EXPECT_EQ(open[1], (*song.trickySections)[2]);
    // An absent list reads as no open sections rather than as an error.
    song.trickySections.reset();
    EXPECT_TRUE(song.openTrickySections().empty());
}

TEST(PracticeRecord, Labels) {
    // Labels count from one, so stored bars 8 to 11 read 9–12, and a single bar gets the singular
    // form. An empty name still counts as a name and leaves the separator in front. The largest
    // 64-bit bar must print as 9223372036854775808, which no longer fits the signed type, so the
    // added one cannot be a plain signed sum. The smallest bar is written as a subtraction because
    // its digits alone do not fit a signed literal.
    const std::pair<TrickySection, const char*> cases[] = {
        {section(0, 0), "Bar 1"},
        {section(0, 0, "Intro"), "Intro \u00b7 bar 1"},
        {section(8, 11, "Chorus"), "Chorus \u00b7 bars 9\u201312"},
        {section(8, 11), "Bars 9\u201312"},
        {section(999, 1000), "Bars 1000\u20131001"},
        {section(4, 4, ""), " \u00b7 bar 5"},
        {section(2147483647, 2147483647), "Bar 2147483648"},
        {section(2999999999, 4999999999), "Bars 3000000000\u20135000000000"},
        {section(9223372036854775807, 9223372036854775807), "Bar 9223372036854775808"},
        {section(-9223372036854775807 - 1, -2), "Bars -9223372036854775807\u2013-1"},
    };
    for (const auto& [s, expected] : cases) EXPECT_EQ(s.label(), expected);
}

TEST(PracticeRecord, MarkingMergesTouchingOpenSections) {
    // 3–4 then 5–6: one section 3–6 with a new identity and date, the older name, loops and rate.
    for (const auto& [olderName, olderRate, expectedName, expectedRate] :
         std::vector<std::tuple<std::optional<std::string>, std::optional<float>, std::string, float>>{
             {"Verse", std::nullopt, "Verse", 0.0F},
             {std::nullopt, 0.7F, "Handed in", 0.7F},
         }) {
        Song song = songWith({section(3, 4, olderName, std::nullopt, 5, olderRate)});
        // A copy, because markTricky changes the list and the old id is needed afterwards.
        const TrickySection older = song.trickySections->front();
        // The two spans share no bar; they touch because 4 + 1 = 5. The older section starts
        // first, so its name wins, and the name handed in only fills a gap.
        song.markTricky(5, 6, "Handed in", kNow);
        ASSERT_EQ(song.trickySections->size(), 1U);
        const TrickySection& merged = song.trickySections->front();
        EXPECT_NE(merged.id, older.id);
        EXPECT_EQ(merged.markedAt, kNow);
        EXPECT_EQ(merged.firstBar, 3);
        EXPECT_EQ(merged.lastBar, 6);
        EXPECT_EQ(merged.name, expectedName);
        EXPECT_EQ(merged.loops, 5);
        // After a merge the rate is present even if the older section had none: it is then 0, not
        // nullopt.
        EXPECT_EQ(merged.bestRate, expectedRate);
        EXPECT_TRUE(merged.isOpen());
    }
}

TEST(PracticeRecord, MarkingLeavesResolvedSectionsAlone) {
    const TrickySection resolved = section(3, 6, "Solo", Date{7}, 4, 0.9F);
    Song song = songWith({resolved});
    // Bars 5–6 lie inside the resolved 3–6, yet nothing merges, since only open sections take
    // part.
    song.markTricky(5, 6, std::nullopt, kNow);
    ASSERT_EQ(song.trickySections->size(), 2U);
    // Compares the whole section, id and dates included.
    EXPECT_EQ((*song.trickySections)[0], resolved);
    // The new section comes second because its first bar, 5, is after 3.
    const TrickySection& added = (*song.trickySections)[1];
    EXPECT_EQ(added.firstBar, 5);
    EXPECT_EQ(added.lastBar, 6);
    EXPECT_EQ(added.name, std::nullopt);
    EXPECT_EQ(added.loops, 0);
    // A mark that merges with nothing has no rate at all, unlike a merged one.
    EXPECT_EQ(added.bestRate, std::nullopt);
    EXPECT_EQ(added.resolvedAt, std::nullopt);

    // A new section starting on the same bar as an older one comes after it.
    Song sameStart = songWith({section(5, 9, std::nullopt, Date{7})});
    sameStart.markTricky(5, 5, std::nullopt, kNow);
    EXPECT_EQ((*sameStart.trickySections)[0].lastBar, 9);
    EXPECT_EQ((*sameStart.trickySections)[1].lastBar, 5);
}

TEST(PracticeRecord, MarkingJoinsAndSwallowsSections) {
    Song joined = songWith({section(1, 2, std::nullopt, std::nullopt, 1), section(5, 6, std::nullopt, std::nullopt, 3),
                            section(10, 10)});
    // Bars 3–4 close the gap between two sections: 2 + 1 = 3 on the left and 4 + 1 = 5 on the
    // right. The loops add up to 1 + 3 = 4. Bar 10 is too far from 6 to join.
    joined.markTricky(3, 4, std::nullopt, kNow);
    ASSERT_EQ(joined.trickySections->size(), 2U);
    EXPECT_EQ((*joined.trickySections)[0].firstBar, 1);
    EXPECT_EQ((*joined.trickySections)[0].lastBar, 6);
    EXPECT_EQ((*joined.trickySections)[0].loops, 4);
    EXPECT_EQ((*joined.trickySections)[1].firstBar, 10);

    // Sections that start after the new span take their names with them.
    Song swallowed = songWith({section(3, 4, "Verse"), section(6, 7, "Chorus")});
    // Both older sections start after bar 2, so "Intro" stays. An older section that starts before
    // the new span would pass its name on.
    swallowed.markTricky(2, 9, "Intro", kNow);
    ASSERT_EQ(swallowed.trickySections->size(), 1U);
    EXPECT_EQ(swallowed.trickySections->front().name, "Intro");
    EXPECT_EQ(swallowed.trickySections->front().firstBar, 2);
    EXPECT_EQ(swallowed.trickySections->front().lastBar, 9);

    Song none;
    // The list is absent here, and the first mark has to create it.
    none.markTricky(7, 8, "Bridge", kNow);
    ASSERT_TRUE(none.trickySections.has_value());
    ASSERT_EQ(none.trickySections->size(), 1U);
    EXPECT_EQ(none.trickySections->front().name, "Bridge");
    EXPECT_EQ(none.trickySections->front().markedAt, kNow);
}

TEST(PracticeRecord, MarkingWalksTheSectionsOnce) {
    // 9–10 is looked at before 5–8 widens the span to touch it, and stays apart.
    Song song = songWith({section(9, 10), section(5, 8)});
    // The span begins as 7–7. Section 9–10 does not touch it, since 7 + 1 is only 8; then 5–8
    // widens it to 5–8. There is no second pass, so 9–10 stays although it now adjoins.
    song.markTricky(7, 7, std::nullopt, kNow);
    ASSERT_EQ(song.trickySections->size(), 2U);
    // The merged section is placed by its first bar, ahead of 9–10 which was stored before it.
    EXPECT_EQ((*song.trickySections)[0].firstBar, 5);
    EXPECT_EQ((*song.trickySections)[0].lastBar, 8);
    EXPECT_EQ((*song.trickySections)[1].firstBar, 9);

    // Stored the other way round, the grown span is tested against 9–10 and takes it in.
    Song sorted = songWith({section(5, 8), section(9, 10)});
    // Here 5–8 comes first and widens the span, so 8 + 1 = 9 touches the next section and the
    // result is 5–10. The stored order therefore decides what merges.
    sorted.markTricky(7, 7, std::nullopt, kNow);
    ASSERT_EQ(sorted.trickySections->size(), 1U);
    EXPECT_EQ(sorted.trickySections->front().lastBar, 10);

    // Bars at the ends of the number range do not overflow the touching test.
    Song edges = songWith({section(2147483647, 2147483647), section(-2147483647 - 1, -2147483647 - 1)});
    edges.markTricky(0, 0, std::nullopt, kNow);
    EXPECT_EQ(edges.trickySections->size(), 3U);
    constexpr std::int64_t kLargestBar = std::numeric_limits<std::int64_t>::max();
    // The same check at the ends of the 64-bit range, where lastBar + 1 or firstBar - 1 would be
    // signed overflow, which is undefined. A wrapped sum could also make distant sections look
    // adjacent.
    Song farEdges = songWith({section(kLargestBar, kLargestBar, std::nullopt, std::nullopt, 5),
                              section(-kLargestBar - 1, -kLargestBar - 1)});
    farEdges.markTricky(0, 0, std::nullopt, kNow);
    EXPECT_EQ(farEdges.trickySections->size(), 3U);
    // This mark is a true neighbour of the largest bar, so it replaces that section. The count
    // stays at three and the five loops carry over.
    farEdges.markTricky(kLargestBar - 1, kLargestBar - 1, std::nullopt, kNow);
    ASSERT_EQ(farEdges.trickySections->size(), 3U) << "touching the last bar joins it";
    EXPECT_EQ(farEdges.trickySections->back().lastBar, kLargestBar);
    EXPECT_EQ(farEdges.trickySections->back().loops, 5);
}

TEST(PracticeRecord, SectionsReadFromSongJson) {
    // The text stops inside the open trickySections array. Each document is head, one section
    // object and the closing "]}".
    const std::string head = R"({"id":"6F1C2E3A-0B4D-4E5F-8A9B-0C1D2E3F4A5B","title":"S","audioFileName":"a.mp3",)"
                             R"("stemsReady":true,"tabOffset":0,"trickySections":[)";
    // Every field is filled in, so a later pass can remove one and know that the rest are present.
    // The unknown key "extra" must not make decoding fail.
    const std::string full = R"({"id":"6F1C2E3A-0B4D-4E5F-8A9B-0C1D2E3F4A5C","firstBar":2,"lastBar":3,"name":"Solo",)"
                             R"("markedAt":10,"resolvedAt":20,"loops":4,"bestRate":0.5,"extra":1})";
    auto read = decodeSong(head + full + "]}");
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(read->trickySections->front().label(), "Solo \u00b7 bars 3\u20134");
    EXPECT_EQ(read->trickySections->front().bestRate, 0.5F);

    // These keys are required: when one is missing or null, the whole song fails to decode, not
    // just its section.
    for (const char* key : {"id", "firstBar", "lastBar", "markedAt", "loops"}) {
        // Parsed afresh in each pass, so only one key differs from the full object.
        json::Json object = json::Json::parse(full);
        object.erase(key);
        EXPECT_FALSE(decodeSong(head + object.dump() + "]}").ok()) << "without " << key;
        object[key] = nullptr;
        EXPECT_FALSE(decodeSong(head + object.dump() + "]}").ok()) << "null " << key;
    }
    // These keys are optional, and a missing key must decode to the same song as a null one.
    for (const char* key : {"name", "resolvedAt", "bestRate"}) {
        json::Json object = json::Json::parse(full);
        object.erase(key);
        auto without = decodeSong(head + object.dump() + "]}");
        ASSERT_TRUE(without.ok()) << key;
        object[key] = nullptr;
        auto asNull = decodeSong(head + object.dump() + "]}");
        ASSERT_TRUE(asNull.ok()) << key;
        EXPECT_EQ(*without, *asNull) << key;
        const TrickySection& s = without->trickySections->front();
        const std::string k = key;
        // Each comparison works both ways: the removed field is empty and the other two still hold
        // their values.
        EXPECT_EQ(k == "name", !s.name);
        EXPECT_EQ(k == "resolvedAt", !s.resolvedAt);
        EXPECT_EQ(k == "bestRate", !s.bestRate);
    }
}
