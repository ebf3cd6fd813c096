/*
 * Checks that the text of each listed content mode converts back to that mode and that near misses
 * are refused, then runs tables of inputs through the stepping of the text scale and its percent
 * text.
 */
#include "shared/SongContentMode.h"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace harmolade;

TEST(SongContentMode, RawValuesAreExactAndListedInOrder) {
    std::vector<std::string> raw;
    for (SongContentMode mode : allSongContentModes) {
        raw.emplace_back(toString(mode));
        EXPECT_EQ(songContentModeFromString(toString(mode)), mode);
    }
    EXPECT_EQ(raw, (std::vector<std::string>{"tab", "chords", "words"}));
    for (const char* text : {"Chords", "", "tabs", " tab"}) EXPECT_FALSE(songContentModeFromString(text)) << text;
}

TEST(TextScale, StepsFromTheNearestStepWithinTheList) {
    struct Case {
        double scale;
        int steps;
        double expected;
    };
    // The two int limits must end at the list's ends, so applying the step count must not
    // overflow.
    const Case cases[] = {
        {1.07, +1, 1.15},  // 1.0 is nearest
        {1.0, +3, 1.5},
        {0.5, 0, 0.8},     // off the list: first moved to the nearest step
        {3.0, -1, 1.75},
        {2.0, +1, 2.0},    // the ends hold
        {0.8, -1, 0.8},
        {1.0, -5, 0.8},
        {1.625, 0, 1.5},   // halfway between two steps: the lower one
        {1.875, +1, 2.0},
        {1.4, 0, 1.3},
        {1.15, std::numeric_limits<int>::max(), 2.0},
        {1.15, std::numeric_limits<int>::min(), 0.8},
        {std::numeric_limits<double>::quiet_NaN(), +2, 1.0},
    };
    // Exact equality holds because results are list entries, not sums.
    for (const Case& c : cases) EXPECT_EQ(textScale(c.scale, c.steps), c.expected) << c.scale << " " << c.steps;
}

TEST(TextScale, PercentText) {
    // 0.125 gives 12.5, rounded up to 13; -0.001 rounds to zero and must lose its minus sign; 1e20
    // gives 10^22, more than a 64-bit integer holds.
    const std::vector<std::pair<double, std::string>> cases = {
        {1.15, "115%"}, {0.9, "90%"}, {1.0, "100%"}, {2.0, "200%"}, {0.125, "13%"}, {-0.001, "0%"},
        {1e20, "10000000000000000000000%"},
    };
    for (const auto& [scale, text] : cases) EXPECT_EQ(percentText(scale), text) << scale;
}
