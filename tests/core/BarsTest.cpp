/*
 * Checks how Bars repairs a list of beat times and picks the downbeats in it. fillGaps inserts
 * beats where an interval is too long for its neighbourhood, beatsPerBar chooses a metre from the
 * distances between marked beats, and downbeats turns candidate times into a regular series of
 * beats. The helpers build beat lists 0.5 s apart, so that expected results can be written as beat
 * indices or simple times. Most tests are tables whose rows name the rule they pin down.
 */
#include "core/analysis/Bars.h"

#include <vector>

#include <gtest/gtest.h>

using namespace harmolade;

namespace {

// Beats every 0.5 s from 0, with `gap` seconds in place of the interval after beat `at`.
std::vector<double> beatsWithGap(std::size_t at, double gap, std::size_t count = 12) {
    // With at = 5 and gap = 1.0 the beats run 0 to 2.5, then 3.5, 4.0 and so on: later beats move
    // along with the gap, so the other intervals stay 0.5 s.
    std::vector<double> beats{0.0};
    for (std::size_t i = 1; i < count; ++i) beats.push_back(beats.back() + (i - 1 == at ? gap : 0.5));
    return beats;
}

std::vector<double> grid(std::size_t count) {
    std::vector<double> beats;
    for (std::size_t i = 0; i < count; ++i) beats.push_back(0.5 * static_cast<double>(i));
    return beats;
}

// Times come out in the order of the indices, which lets a case pass unsorted candidates. The
// offset moves them off the beats after the lookup.
std::vector<double> atIndices(const std::vector<double>& beats, const std::vector<int>& indices, double offset = 0) {
    std::vector<double> times;
    for (int i : indices) times.push_back(beats[static_cast<std::size_t>(i)] + offset);
    return times;
}

}  // namespace

TEST(Bars, FillGapsCutsGapsIntoEqualParts) {
    struct Case {
        const char* name;
        double gap;
        std::vector<double> inserted;
    };
    // The gap follows beat 5, at 2.5 s.
    const Case cases[] = {
        {"1.0 s among 0.5 s: one beat in the middle", 1.0, {3.0}},
        {"0.75 s (1.5 times, below 1.6): left alone", 0.75, {}},
        {"1.25 s (2.5 times, rounded half to even to 2): one beat in the middle", 1.25, {3.125}},
        {"1.5 s (3 times): two beats at the thirds", 1.5, {3.0, 3.5}},
        {"0.8 s (1.6 times, not more): left alone", 0.8, {}},
    };
    for (const auto& c : cases) {
        const auto beats = beatsWithGap(5, c.gap);
        auto expected = beats;
        // Beats 0 to 5 come before the gap, so the inserted ones belong in front of index 6. For
        // the 1.25 s gap, two parts of 0.625 s put the new beat at 2.5 + 0.625 = 3.125.
        expected.insert(expected.begin() + 6, c.inserted.begin(), c.inserted.end());
        const auto filled = Bars::fillGaps(beats, 8, 1.6);
        ASSERT_EQ(filled.size(), expected.size()) << c.name;
        for (std::size_t i = 0; i < filled.size(); ++i) EXPECT_NEAR(filled[i], expected[i], 1e-12) << c.name << " at " << i;
    }
}

TEST(Bars, FillGapsComparesWithInputIntervalsOnly) {
    // Two neighbouring 1.0 s gaps each see the other among their neighbours, and the median stays 0.5.
    const std::vector<double> beats{0, 0.5, 1, 1.5, 2.5, 3.5, 4, 4.5, 5};
    // Both long intervals are 1.0 / 0.5 = 2 times the median and are halved, which adds the beats
    // at 2 and 3.
    EXPECT_EQ(Bars::fillGaps(beats, 8, 1.6), (std::vector<double>{0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5, 5}));
    // Window 1: only the adjacent intervals count.
    const std::vector<double> slowing{0, 1, 2, 3, 3.5, 4, 4.5};
    // The last 1.0 s interval lies between one of 1.0 s and one of 0.5 s. Their median is 0.75,
    // and 1.0 is 1.33 times that, below 1.6, so a change of tempo is not taken for missing beats.
    EXPECT_EQ(Bars::fillGaps(slowing, 1, 1.6), slowing);
    // Repeated times leave a median of 0: nothing is inserted.
    const std::vector<double> repeated{1, 1, 1, 1, 2};
    EXPECT_EQ(Bars::fillGaps(repeated, 8, 1.6), repeated);
}

TEST(Bars, FewerThanFourBeatsAreLeftAsTheyAre) {
    const std::vector<double> three{0, 0.5, 2.0};
    const std::vector<double> candidates{0.7, 0.1};
    // The second interval is 1.5 s, three times the first, and would be cut in a longer list.
    EXPECT_EQ(Bars::fillGaps(three, 8, 1.6), three);
    // The candidates come back untouched, neither sorted nor moved onto a beat.
    EXPECT_EQ(Bars::downbeats(three, candidates), candidates);
    EXPECT_TRUE(Bars::fillGaps({}, 8, 1.6).empty());
}

TEST(Bars, BeatsPerBar) {
    struct Case {
        const char* name;
        std::vector<int> indices;
        int expected;
    };
    // Distances between neighbouring indices are counted. {0, 2, 4, 6, 10, 14} gives 2, 2, 2, 4,
    // 4: a bar of 2 needs more than twice the count of 4, and 3 is not more than 2 * 2, so the
    // answer is 4. With nothing usable to count, the answer is also 4.
    const Case cases[] = {
        {"every 4", {0, 4, 8, 12, 16}, 4},
        {"every 3", {1, 4, 7, 10}, 3},
        {"every 7", {0, 7, 14}, 7},
        {"2 three times, 4 twice: 3 is not more than twice 2", {0, 2, 4, 6, 10, 14}, 4},
        {"2 five times, 4 twice", {0, 2, 4, 6, 8, 10, 14, 18}, 2},
        {"2 only", {0, 2, 4}, 2},
        {"1 and 8 are ignored", {0, 1, 9, 10}, 4},
        {"a tie goes to the smaller", {0, 5, 10, 13, 16}, 3},
        {"one index", {3}, 4},
        {"none", {}, 4},
    };
    for (const auto& c : cases) EXPECT_EQ(Bars::beatsPerBar(c.indices), c.expected) << c.name;
}

TEST(Bars, DownbeatsFollowTheMarkedBeatsInARegularMetre) {
    const auto beats = grid(16);
    struct Case {
        const char* name;
        std::vector<double> candidates;
        std::vector<int> downbeats;
    };
    // The expected values are the beats' own times, so a candidate 0.05 ms off must return the
    // beat and not itself. The bar of five from 4 to 9 is kept, while the distance of 8 from 4 to
    // 12 is split at 8. Without any mark the series of four starts at index 3.
    const Case cases[] = {
        {"every fourth marked", atIndices(beats, {0, 4, 8, 12}), {0, 4, 8, 12}},
        {"every third marked", atIndices(beats, {2, 5, 8, 11, 14}), {2, 5, 8, 11, 14}},
        {"an overlong bar of five", atIndices(beats, {0, 4, 9, 13}), {0, 4, 9, 13}},
        {"a missing mark is filled in", atIndices(beats, {0, 4, 12}), {0, 4, 8, 12}},
        {"within 0.05 ms marks", atIndices(beats, {1, 5, 9, 13}, 0.00005), {1, 5, 9, 13}},
        {"none marked: a plain grid of four", {}, {3, 7, 11, 15}},
        {"0.2 ms away marks nothing", atIndices(beats, {0, 4, 8, 12}, 0.0002), {3, 7, 11, 15}},
        {"unsorted candidates", atIndices(beats, {12, 0, 8, 4}), {0, 4, 8, 12}},
    };
    for (const auto& c : cases) EXPECT_EQ(Bars::downbeats(beats, c.candidates), atIndices(beats, c.downbeats)) << c.name;
}

TEST(Bars, Median) {
    EXPECT_EQ(Bars::median(std::vector<double>{3, 1, 2}), 2);
    // An even count gives the mean of the two middle values after sorting, here 2 and 3.
    EXPECT_EQ(Bars::median(std::vector<double>{4, 1, 3, 2}), 2.5);
    EXPECT_EQ(Bars::median(std::vector<double>{7}), 7);
}
