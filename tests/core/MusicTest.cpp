// Note names and tuning comparisons.

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "core/music/NoteName.h"
#include "core/music/Tuning.h"

namespace harmolade {
namespace {

// The octave is the note divided by 12, rounded down, minus 1: 60 gives 5 - 1 = 4. Note -1 needs
// the rounding down, as -1 - 1 = -2; cutting towards zero would name it B-1, the same as note 11.
TEST(NoteName, SharpsAndOctaves) {
    const struct {
        int note;
        const char* name;
    } cases[] = {
        {60, "C4"}, {61, "C\u266F4"}, {69, "A4"}, {40, "E2"}, {0, "C-1"}, {127, "G9"}, {11, "B-1"}, {-1, "B-2"},
    };
    for (const auto& c : cases) EXPECT_EQ(noteName(c.note), c.name) << c.note;
}

TEST(Tuning, DifferencesStopAtTheShorterList) {
    // First minus second, 5 - 1 and 7 - 2; the 9 has no partner and is dropped.
    EXPECT_EQ(intDifferences({5, 7, 9}, {1, 2}), (std::vector<int>{4, 5}));
    EXPECT_EQ(intDifferences({}, {1, 2}), std::vector<int>{});
}

TEST(Tuning, UniformOffsetFromStandard) {
    // Tunings run from the highest string down. An offset is given when each string differs from
    // standard by the same amount, at most 6 either way and not 0. Drop D fails because its low
    // string alone is moved.
    const struct {
        std::vector<int> tuning;
        std::optional<int> offset;
    } cases[] = {
        {{62, 57, 53, 48, 43, 38}, -2},                 // D standard
        {{64, 59, 55, 50, 45, 38}, std::nullopt},       // drop D
        {{63, 58, 54, 49, 44, 39}, -1},                 // E flat
        {{71, 66, 62, 57, 52, 47}, std::nullopt},       // 7 up: too far
        {{70, 65, 61, 56, 51, 46}, 6},
        {{58, 53, 49, 44, 39, 34}, -6},
        {{64, 59, 55, 50, 45, 40}, std::nullopt},       // standard itself
        {{64, 59, 55}, std::nullopt},                   // three strings
        {{}, std::nullopt},
        {{42, 37, 32, 27}, -1},                         // bass
        {{45, 40, 35, 30, 25}, 2},                      // five-string bass
        {{63, 58, 54, 49, 44, 39, 34}, -1},             // seven strings
    };
    for (const auto& c : cases) EXPECT_EQ(uniformTuningOffset(c.tuning), c.offset) << ::testing::PrintToString(c.tuning);
}

}  // namespace
}  // namespace harmolade
