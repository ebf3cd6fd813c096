// Names of string tunings and the two parts of a note's name.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/music/NoteLetters.h"
#include "core/music/TuningName.h"

namespace harmolade {
namespace {

TEST(TuningName, NamedShiftsOfStandardElseTheLetters) {
    const struct {
        std::vector<int> notes;
        const char* name;
    } cases[] = {
        {{40, 45, 50, 55, 59, 64}, "Standard tuning"},
        {{41, 46, 51, 56, 60, 65}, "Half step up"},
        {{39, 44, 49, 54, 58, 63}, "Half step down"},
        {{38, 43, 48, 53, 57, 62}, "Whole step down"},
        {{38, 45, 50, 55, 59, 64}, "Drop D"},
        {{42, 47, 52, 57, 61, 66}, "F\u266F B E A C\u266F F\u266F"},  // a whole step up has no name
        {{28, 33, 38, 43}, "E A D G"},
        {{35, 40, 45, 50, 55, 59, 64}, "B E A D G B E"},             // seven strings: always the letters
        {{36, 45, 50, 55, 59, 64}, "C A D G B E"},                    // low string 4 down is no drop D
        {{}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(tuningName(c.notes), c.name) << ::testing::PrintToString(c.notes);
}

TEST(NoteLetters, LettersAndOctaveSplitTheName) {
    EXPECT_EQ(noteLetters(42), "F\u266F");
    EXPECT_EQ(noteOctave(42), "2");
    EXPECT_EQ(noteLetters(40), "E");
    EXPECT_EQ(noteOctave(127), "9");
    EXPECT_EQ(noteLetters(0), "C");  // the octave's minus sign is no letter
    EXPECT_EQ(noteOctave(0), "-1");
}

}  // namespace
}  // namespace harmolade
