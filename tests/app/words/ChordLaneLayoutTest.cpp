// The chord lane's strip as draw operations, the beat under a point and where a chord began.

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/words/ChordLaneLayout.h"
#include "tests/app/words/ChartBuilder.h"

using namespace harmolade;
using harmolade::test::bars;
using harmolade::test::chartOf;
using Operation = ChordLaneLayout::Operation;
using Kind = Operation::Kind;

namespace harmolade {

// GoogleTest finds this by argument-dependent lookup, so it has to sit in the namespace of the
// type it prints.
void PrintTo(const Operation& op, std::ostream* out) {
    // The enum value is the index, so the strings have to stand in the order of Kind's
    // enumerators, and a new kind needs its string here too.
    const char* kinds[] = {"barLine", "name", "dot"};
    *out << kinds[static_cast<int>(op.kind)] << "(beat " << op.beat << ", " << op.x << ", " << op.y << ", " << op.width
         << " × " << op.height << (op.muted ? ", muted" : "") << ")";
}

}  // namespace harmolade

namespace {

// Stands in for a font: ten units a character of the full name, so "Cmaj7" is 50 wide and the
// expected numbers don't depend on installed fonts.
double tenPerLetter(const ChordLabel& label) { return 10.0 * static_cast<double>(label.name(Key(), false).size()); }

// Strip 300 × 50 in a lane 50 high; beats 24 apart; dots 3 wide.
ChordLaneLayout::Input at(double position, double width = 300) { return {position, width, 50, 24, 50, 3}; }

// The line is 24 high and centred on the strip's middle at 25, so it runs from 13 to 37.
Operation barLine(int beat, double x) { return {Kind::barLine, beat, x, 25 - 12, 1, 24, false}; }
Operation name(int beat, double x, double width, bool muted = false) { return {Kind::name, beat, x, 25, width, 0, muted}; }
Operation dot(int beat, double x) { return {Kind::dot, beat, x, 25, 3, 3, false}; }

// Beat m stands at 24 (m − p) + 6.
double x(int beat, double position = 0) { return 24 * (beat - position) + 6; }

}  // namespace

TEST(ChordLaneLayout, DrawOperationsGoldenCases) {
    // A new five-letter name (50 wide) every beat: only every third fits.
    std::vector<std::vector<std::string>> wide(4, {"C:maj7", "D:maj7", "E:maj7", "F:maj7"});
    // Three-letter names (30 wide) every beat: every second fits.
    std::vector<std::vector<std::string>> narrower(4, {"C:min7", "D:min7", "E:min7", "F:min7"});
    // "C", "Gmaj7", "Am7", "Fmaj7", then Fmaj7 held: the names after "Gmaj7" fall under it; dots and bar
    // lines come back once it ends.
    const std::vector<std::vector<std::string>> thenHeld = {
        {"C:maj", "G:maj7", "A:min7", "F:maj7"}, {"F:maj7", "F:maj7", "F:maj7", "F:maj7"}, bars(1, 4, "F:maj7")[0]};
    // "N.C." (40 wide) runs over the next dot and the bar line after it.
    const std::vector<std::vector<std::string>> withNoChord = {{"C:maj", "C:maj", "N", "N"}, {"G:maj", "G:maj", "G:maj", "G:maj"}};

    struct Case {
        const char* name;
        ChordChart chart;
        ChordLaneLayout::Input input;
        std::vector<Operation> operations;
    };
    // Drawing starts with the first beat after the position, and a name hides what falls under it.
    // In the first case beat 1 stands at 30 and its name ends at 80, so beats 2 (54) and 3 (78) go
    // and beat 4 (102) is next. At position −2 "N.C." ends at 142; a bar line at 146 is still too
    // close, while the name at 150 is drawn. Names are not cut at the edge: in the strip of 77 the
    // last one reaches 94.
    const Case cases[] = {
        {"a change every beat with names wider than the spacing", chartOf(wide), at(0),
         {name(1, x(1), 50), barLine(4, x(4) - 4), name(4, x(4), 50), name(7, x(7), 50), name(10, x(10), 50)}},
        {"narrower names: every second", chartOf(narrower), at(0),
         {name(1, x(1), 30), name(3, x(3), 30), name(5, x(5), 30), name(7, x(7), 30), name(9, x(9), 30),
          name(11, x(11), 30)}},
        {"dots and bar lines after the last name", chartOf(thenHeld), at(0.5),
         {name(1, x(1, 0.5), 50), barLine(4, x(4, 0.5) - 4), dot(4, x(4, 0.5)), dot(5, x(5, 0.5)),
          dot(6, x(6, 0.5)), dot(7, x(7, 0.5)), barLine(8, x(8, 0.5) - 4), dot(8, x(8, 0.5)), dot(9, x(9, 0.5)),
          dot(10, x(10, 0.5)), dot(11, x(11, 0.5))}},
        {"before the first beat: beat 0 at W × (−p) + 6", chartOf(withNoChord), at(-2),
         {barLine(0, 24 * 2 + 6 - 4), name(0, 24 * 2 + 6, 10), dot(1, x(1, -2)), name(2, x(2, -2), 40, true),
          name(4, x(4, -2), 10), dot(5, x(5, -2)), dot(6, x(6, -2)),
          dot(7, x(7, -2))}},
        {"the strip ends where a beat would reach its right edge", chartOf(withNoChord), at(0, 77),
         {dot(1, x(1)), name(2, x(2), 40, true)}},
        {"after the last beat the strip is empty", chartOf(withNoChord), at(8), {}},
        {"on the last beat, nothing follows", chartOf(withNoChord), at(7.5), {}},
        {"no beats", ChordChart(), at(0), {}},
        {"no beat spacing", chartOf(withNoChord), {0, 300, 50, 0, 50, 3}, {}},
        {"a NaN position", chartOf(withNoChord), at(std::nan("")), {}},
        {"no width", chartOf(withNoChord), at(0, 0), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // x() gets whole and half beats here, so the expected coordinates are exact in binary and
        // need no tolerance.
        EXPECT_EQ(ChordLaneLayout::operations(c.chart, c.input, tenPerLetter), c.operations);
    }
}

TEST(ChordLaneLayout, BeatUnderAPointAndWhereItsChordBegan) {
    const ChordChart chart = chartOf({{"C:maj", "C:maj", "G:maj", "G:maj"}, {"G:maj", "A:min", "A:min", "A:min"}});
    struct Case {
        double x;
        double position;
        std::optional<int> beat;
    };
    // The beat is (x − 6) / 24 + position, rounded: 17.9 gives 0.496 and so beat 0, −6.1 gives
    // −0.504 and so −1, which is no beat. 7.6 rounds to 8, one past the last beat.
    const Case cases[] = {
        {30, 0, 1},    {18, 0, 1},  // half a spacing rounds away from zero
        {17.9, 0, 0}, {6, 2.25, 2}, {-5.9, 0, 0}, {-6.1, 0, std::nullopt}, {6 + 24 * 7, 0, 7},
        {6 + 24 * 7.6, 0, std::nullopt}, {6, -3, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(ChordLaneLayout::beatAt(chart, c.x, c.position, 24), c.beat);
    }
    // A zero spacing or a NaN gives no finite beat number, and such a value must not reach a
    // conversion to int.
    EXPECT_EQ(ChordLaneLayout::beatAt(chart, 30, 0, 0), std::nullopt);
    EXPECT_EQ(ChordLaneLayout::beatAt(chart, std::nan(""), 0, 24), std::nullopt);

    // Changes are on beats 0, 2 and 5; the search goes back from the given beat to the nearest of
    // them.
    EXPECT_EQ(ChordLaneLayout::chordStart(chart, 1), 0);
    EXPECT_EQ(ChordLaneLayout::chordStart(chart, 4), 2) << "held over the bar line";
    EXPECT_EQ(ChordLaneLayout::chordStart(chart, 7), 5);
    ChordChart noChanges = chart;
    // With no change marked anywhere the answer falls back to beat 0.
    for (auto& beat : noChanges.beats) beat.changes = false;
    EXPECT_EQ(ChordLaneLayout::chordStart(noChanges, 6), 0);
}
