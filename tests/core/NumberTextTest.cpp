// Numbers in scripts and protocol texts: shortest round trip, ".0" on whole numbers, exponents at the edges.

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "core/NumberText.h"

namespace harmolade {
namespace {

TEST(NumberText, DoublesAsShortestRoundTripText) {
    // The switch to an exponent is tested on both sides. 0.0001 stays plain while 0.00001 does
    // not, and 2^53 stays plain while the next double, 9007199254740994, gets an exponent.
    // Exponents have at least two digits, and negative zero keeps its sign.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {1500.0, "1500.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {2.5, "2.5"},
        {0.75, "0.75"},
        {0.9, "0.9"},
        {-3.25, "-3.25"},
        {100000.0, "100000.0"},
        {0.1 + 0.2, "0.30000000000000004"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {-0.000015, "-1.5e-05"},
        {1234.5678, "1234.5678"},
        {9007199254740992.0, "9007199254740992.0"},
        {9007199254740994.0, "9.007199254740994e+15"},
        {1e16, "1e+16"},
        {1e100, "1e+100"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::nan(""), "nan"},
    };
    for (const auto& c : cases) EXPECT_EQ(numberText(c.value), c.text) << c.text;
}

// A float widened to double first would show digits it never had: 0.9f would become
// 0.8999999761581421. The upper limit moves as well, to 2^24 = 16777216, with the next float
// already written with an exponent.
TEST(NumberText, FloatsUseTheirOwnDigits) {
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {0.9f, "0.9"},
        {1.0f, "1.0"},
        {0.75f, "0.75"},
        {1.1f, "1.1"},
        {16777216.0f, "16777216.0"},
        {16777218.0f, "1.6777218e+07"},
        {0.00001f, "1e-05"},
    };
    for (const auto& c : cases) EXPECT_EQ(numberText(c.value), c.text) << c.text;
}

TEST(NumberText, EveryTextReadsBackAsTheSameValue) {
    for (double value : {0.1, 1.0 / 3.0, 123456.789, 2.0 / 7.0 * 1e-7, 6.02214076e23, 17.333333333333332}) {
        const std::string text = numberText(value);
        // Exact equality is intended, since one digit too few would read back as a neighbouring
        // double.
        EXPECT_EQ(std::stod(text), value) << text;
    }
}

}  // namespace
}  // namespace harmolade
