// The chord grid's pure rules: the current beat, the layout for a width, and what each bar cell shows.

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/words/ChordGridLayout.h"
#include "app/words/CurrentBeat.h"
#include "tests/app/words/ChartBuilder.h"

using namespace harmolade;
using harmolade::test::bars;
using harmolade::test::chartOf;
using harmolade::test::chord;

namespace {

// 10 points a character of the full name: "C" 10, "Am" 20, "Cmaj7" 50.
double tenPerCharacter(const ChordLabel& label) { return 10.0 * static_cast<double>(label.name(Key(), false).size()); }

// Scale goes in twice, as the factor on 17 and by itself. tenPerCharacter ignores it, so in these
// tests a larger scale leaves the measured names as wide as before.
GridLayout fit(const ChordChart& chart, double width, double scale = 1) {
    return GridLayout::fitting(chart, 17 * scale, scale, width, tenPerCharacter);
}

// Joins lists of bars, so bars(8, 4) + bars(2, 3) + bars(1, 5) is eleven bars. The left side is
// taken by value, and that copy is extended and returned.
std::vector<std::vector<std::string>> operator+(std::vector<std::vector<std::string>> a,
                                                const std::vector<std::vector<std::string>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

// A beat becomes current 0.05 s early: the second, at 1.5, from 1.45 on. The first has no such
// lead, so 0.97 still gives none, and the last stays current however late the time.
TEST(ChordGridCurrentBeat, FollowsTheClock) {
    const ChordChart chart = chartOf({{"C:maj", "C:maj", "G:maj", "G:maj"}});  // beats 1.0 … 2.5, end 3.0
    const ChordChart single = chartOf({{"C:maj"}}, 2.0);
    struct Case {
        const char* name;
        // A reference, so every chart in the table has to be a named local that outlives it.
        const ChordChart& chart;
        double time;
        std::optional<int> current;
    };
    const ChordChart none;
    const Case cases[] = {
        {"no beats", none, 5.0, std::nullopt},
        {"long before the first beat", chart, 0.0, std::nullopt},
        {"within 0.05 s of the first beat, still before it", chart, 0.97, std::nullopt},
        {"the first beat at its time", chart, 1.0, 0},
        {"the second beat not yet at 0.06 s before it", chart, 1.44, 0},
        {"the second beat 0.05 s early", chart, 1.45, 1},
        {"the last beat", chart, 2.6, 3},
        {"the last beat after the end", chart, 60.0, 3},
        {"one beat, before it", single, 1.9, std::nullopt},
        {"one beat, at it", single, 2.0, 0},
        {"a NaN time", chart, std::nan(""), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Two steps: the chart turns the time into a fractional beat position, and currentBeat
        // turns that and the number of beats into an index.
        EXPECT_EQ(currentBeat(c.chart.beatPosition(c.time), c.chart.beats.size()), c.current);
    }
    // Position 0 is also what the first beat gives at its own time, so the beat count of zero is
    // what makes the result empty.
    EXPECT_EQ(none.beatPosition(5.0), 0);
    // (1.0 − 2.0) / 0.5 = −2. With one beat there is no gap to measure, so a length has to be
    // assumed.
    EXPECT_DOUBLE_EQ(single.beatPosition(1.0), -2.0) << "half a second a beat for a chart of one beat";
    // (0.0 − 1.0) / 0.5 = −2, the gap being 1.5 − 1.0. Times before the first beat carry on the
    // same scale below zero.
    EXPECT_DOUBLE_EQ(chart.beatPosition(0.0), -2.0) << "the first gap for longer charts";
}

// A row has the width less 24 points. It takes as many bars as fit, from one to eight, with enough
// room for each beat, and what is left over is shared out among the beats. At 1000 wide, eight
// bars of four beats get 976 / 32 = 30.5 points each.
TEST(ChordGridLayout, FittingTable) {
    const auto fourFour = bars(10, 4);
    // One chord throughout, so only the very first beat is a change and the name has the whole
    // chart to spread over.
    const auto longNames = bars(10, 4, "C:maj7");
    // Four different chords a bar, so each beat starts a new name and has only its own width to
    // show it.
    std::vector<std::vector<std::string>> changingEveryBeat(10, {"C:maj7", "D:maj7", "E:maj7", "F:maj7"});
    // One long name among many short ones is the top 5%, which the fitting leaves out.
    std::vector<std::vector<std::string>> oneOutlier(30, {"C:maj", "G:maj", "C:maj", "G:maj"});
    // One long name among 120, as every beat of this chart changes the chord. That is under one
    // per cent, well inside the share left out.
    oneOutlier[3] = {"C:maj", "G:maj", "C:maj", "B:hdim7/b3"};

    struct Case {
        const char* name;
        ChordChart chart;
        double width;
        double scale;
        GridLayout layout;
    };
    // Expected layouts read beats per bar, bars per row, beat width. The commonest bar length sets
    // the first, and a tie goes to the shorter: four bars of 3 and four of 4 give 3. A chart
    // without bars counts as 4.
    const Case cases[] = {
        {"4-beat bars with a few of 3", chartOf(bars(8, 4) + bars(2, 3) + bars(1, 5)), 1000, 1, {4, 8, 976.0 / 32}},
        {"as many 3- as 4-beat bars", chartOf(bars(4, 4) + bars(4, 3)), 1000, 1, {3, 8, 976.0 / 24}},
        {"no bars", ChordChart(), 1000, 1, {4, 8, 976.0 / 32}},
        {"bars without beats", [] {
             ChordChart c;
             // An empty range and a reversed one, which chartOf can't produce. Neither holds a
             // beat, so the bar length comes out as 1, not as the 4 of a chart without bars.
             c.bars = {{0, 0}, {3, 1}};
             return c;
         }(), 1000, 1, {1, 8, 976.0 / 8}},
        {"narrow: one bar a row", chartOf(fourFour), 100, 1, {4, 1, 76.0 / 4}},
        {"wide: at most 8", chartOf(fourFour), 5000, 1, {4, 8, 4976.0 / 32}},
        {"22 points a beat at least", chartOf(fourFour), 24 + 4 * 22 * 3, 1, {4, 3, 22}},
        {"just under three bars", chartOf(fourFour), 24 + 4 * 22 * 3 - 1, 1, {4, 2, (4 * 22 * 3 - 1) / 8.0}},
        {"scaled: 22 × 2 a beat", chartOf(fourFour), 24 + 4 * 44 * 3, 2, {4, 3, 44}},
        {"a name held a bar asks little", chartOf(longNames), 1000, 1, {4, 8, 976.0 / 32}},
        // "Cmaj7" every beat: (50 × 0.75 + 8) / 1 = 45.5 a beat.
        {"a new long name every beat", chartOf(changingEveryBeat), 24 + 4 * 45.5 * 5, 1, {4, 5, 45.5}},
        {"one outlier", chartOf(oneOutlier), 1000, 1, {4, 8, 976.0 / 32}},
        {"width 0", chartOf(fourFour), 0, 1, {4, 1, 0}},
        {"width 24", chartOf(fourFour), 24, 1, {4, 1, 0}},
        {"width 25", chartOf(fourFour), 25, 1, {4, 1, 0.25}},
        {"NaN width", chartOf(fourFour), std::nan(""), 1, {4, 1, 0}},
        {"scale 0 and no names", chartOf(bars(2, 4, "N")), 1000, 0, {4, 8, 976.0 / 32}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GridLayout layout = fit(c.chart, c.width, c.scale);
        EXPECT_EQ(layout.beatsPerBar, c.layout.beatsPerBar);
        EXPECT_EQ(layout.barsPerRow, c.layout.barsPerRow);
        // Widths come from divisions, so they are compared with a small tolerance while the counts
        // must match exactly.
        EXPECT_NEAR(layout.beatWidth, c.layout.beatWidth, 1e-9);
        // Widths of 24 or less and NaN leave no room to fill: their beat width is 0, while the
        // width less 24 would be zero, negative or NaN.
        if (std::isfinite(c.width) && c.width > 24) {
            // For the case just under three bars: 2 × 4 × 32.875 = 263, which is 287 − 24.
            EXPECT_NEAR(layout.barsPerRow * layout.beatsPerBar * layout.beatWidth, c.width - 24, 1e-9)
                << "the beats fill the row";
        }
    }
}

TEST(ChordGridLayout, SpansNameChangesAndWhatARowStartsWith) {
    using Span = ChordGridContent::Span;
    // Bar 1 carries C over its bar line, bar 3 carries no chord, bar 4 changes to no chord.
    const ChordChart chart = chartOf({{"C:maj", "C:maj", "C:maj", "C:maj"},
                                      {"C:maj", "C:maj", "G:maj", "G:maj"},
                                      {"N", "N", "N", "N"},
                                      {"N", "N", "A:min", "A:min"},
                                      {"A:min", "A:min", "N", "N"}});
    struct Case {
        const char* name;
        // Counted from 0, as are the beats in the expected spans, which run through the whole
        // chart and don't restart at each bar.
        int bar;
        // Bars 1 and 4 appear with both values, because a held chord is named again only where a
        // row starts.
        bool firstInRow;
        // A span reads first beat, number of beats, chord, whether it was carried in from the bar
        // before, and a width that is set only in special cases.
        std::vector<Span> spans;
    };
    // Bar 1 has beats 4 to 7. Starting a row it names the held C at 4 and then G at 6; mid-row the
    // C is dropped and only G remains. A held N is left out even at the start of a row, as in bar
    // 3, but a change to N gets a span, as in bar 4.
    const Case cases[] = {
        {"a new chord", 0, true, {{0, 4, chord("C:maj"), false, std::nullopt}}},
        {"held over the bar line, starting a row", 1, true,
         {{4, 2, chord("C:maj"), true, std::nullopt}, {6, 2, chord("G:maj"), false, std::nullopt}}},
        {"held over the bar line, mid-row", 1, false, {{6, 2, chord("G:maj"), false, std::nullopt}}},
        {"no chord carried into a row", 3, true, {{14, 2, chord("A:min"), false, std::nullopt}}},
        {"a change to no chord is named", 4, false, {{18, 2, chord("N"), false, std::nullopt}}},
        {"a chord carried into a row up to a change", 4, true,
         {{16, 2, chord("A:min"), true, std::nullopt}, {18, 2, chord("N"), false, std::nullopt}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The range is half-open: bar 1 gives 4 and 8, and its last beat is 7.
        const auto range = ChordGridContent::beatsOf(chart, c.bar);
        EXPECT_EQ(ChordGridContent::spans(chart, range.first, range.end, c.firstInRow), c.spans);
    }
}

TEST(ChordGridLayout, CellsTable) {
    using Span = ChordGridContent::Span;
    // With two bars a row, bars 0, 2 and 4 start rows. The cell works this out from the bar's
    // number and the layout, so no flag is passed as in the spans test.
    const GridLayout layout{4, 2, 40};  // cells 160 wide
    // Bar 0: 4 beats; bar 1: 3 beats; bar 2: 5 beats, starting a row inside a held chord; bar 3 a change
    // to no chord; bar 4 one long name; bar 5 a name wider than its box.
    const ChordChart chart = chartOf({{"C:maj", "C:maj", "G:maj", "G:maj"},
                                      {"G:maj", "A:min", "D:maj"},
                                      {"D:maj", "E:min", "E:min", "E:min", "E:min"},
                                      {"N", "N", "N", "N"},
                                      {"F:maj7", "F:maj7", "F:maj7", "F:maj7"},
                                      {"B:hdim7/b3", "B:hdim7/b3", "C:maj", "C:maj"}});
    struct Case {
        const char* name;
        int bar;
        // The width of one beat in this cell: 160 over the larger of 4 and the bar's own beats.
        // Five beats get 32 each, while three keep 40 and leave the fourth place empty.
        double unit;
        std::vector<Span> spans;
        // One flag for each beat of the bar, true where a name lies over the beat and no dot is
        // drawn.
        std::vector<bool> covered;
    };
    // A name covers its width plus 6, divided by the unit and rounded up: "C" gives 16 / 40, one
    // beat, and "N.C." gives 46 / 40, two. The final D of the 3-beat bar starts 80 points in and
    // may use the 80 up to the cell's end.
    const Case cases[] = {
        {"a plain bar: each name covers its beat, the rest dotted", 0, 40,
         {{0, 2, chord("C:maj"), false, std::nullopt}, {2, 2, chord("G:maj"), false, std::nullopt}},
         {true, false, true, false}},
        // A row's second bar: G carries on and shows dots; D may use the empty fourth slot.
        {"a 3-beat bar keeps the cell width, its last name the empty end", 1, 40,
         {{5, 1, chord("A:min"), false, std::nullopt}, {6, 1, chord("D:maj"), false, 160.0 - 2 * 40}},
         {false, true, true}},
        {"a 5-beat bar: slots 4/5 as wide", 2, 32,
         {{7, 1, chord("D:maj"), true, std::nullopt}, {8, 4, chord("E:min"), false, std::nullopt}},
         {true, true, false, false, false}},
        {"a change to no chord is named \"N.C.\"", 3, 40, {{12, 4, chord("N"), false, std::nullopt}},
         {true, true, false, false}},
        // "Fmaj7" is 50 wide: (min(160 − 6, 50) + 6) / 40 → 2 beats covered.
        {"a long name covers the beats under it", 4, 40, {{16, 4, chord("F:maj7"), false, std::nullopt}},
         {true, true, false, false}},
        // "Bm7♭5/D" is 90 wide but its box only 74: ⌈80 / 40⌉ = 2 beats, the whole span.
        {"a name wider than its beats covers all of them", 5, 40,
         {{20, 2, chord("B:hdim7/b3"), false, std::nullopt}, {22, 2, chord("C:maj"), false, std::nullopt}},
         {true, true, true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // tenPerCharacter counts the bytes of the name. The flat sign takes three in UTF-8, so
        // "Bm7♭5/D" measures 90 and not 70.
        const ChordGridContent::Cell cell = ChordGridContent::cell(chart, c.bar, layout, tenPerCharacter);
        EXPECT_DOUBLE_EQ(cell.unit, c.unit);
        EXPECT_EQ(cell.spans, c.spans);
        EXPECT_EQ(cell.covered, c.covered);
    }
}

TEST(ChordGridLayout, MalformedChartsAndZeroWidthsGiveSafeCells) {
    // Six beats in two well-formed bars. The ranges added below refer to these beats but break the
    // order or the limits.
    ChordChart chart = chartOf({{"C:maj", "C:maj", "C:maj", "C:maj"}, {"G:maj", "G:maj"}});
    chart.bars.push_back({5, 2});   // reversed
    chart.bars.push_back({4, 99});  // past the beats
    chart.bars.push_back({-3, 1});  // before them
    // No width at all, a quarter of a point a beat, and a layout of one-beat bars that is shorter
    // than the bars in the chart.
    for (const GridLayout& layout : {GridLayout{4, 1, 0}, GridLayout{4, 8, 0.25}, GridLayout{1, 1, 30}}) {
        for (int bar = 0; bar < static_cast<int>(chart.bars.size()); ++bar) {
            SCOPED_TRACE(bar);
            const auto cell = ChordGridContent::cell(chart, bar, layout, tenPerCharacter);
            // Whatever range the bar names, the cell's own must lie in order within beats 0 to 6,
            // so that it can index the chart.
            EXPECT_LE(0, cell.first);
            EXPECT_LE(cell.first, cell.end);
            EXPECT_LE(cell.end, 6);
            // The flags must match the beats in number even for an empty cell, which then has
            // none.
            EXPECT_EQ(cell.covered.size(), static_cast<std::size_t>(cell.count()));
        }
    }
    // A reversed range becomes empty at its first beat, an end past the beats is cut to 6, and a
    // start below zero is raised to 0.
    EXPECT_EQ(ChordGridContent::beatsOf(chart, 2), (ChordChart::BarRange{5, 5}));
    EXPECT_EQ(ChordGridContent::beatsOf(chart, 3), (ChordChart::BarRange{4, 6}));
    EXPECT_EQ(ChordGridContent::beatsOf(chart, 4), (ChordChart::BarRange{0, 1}));
    // A zero beat width leaves each name its own beats rather than dividing by it.
    const auto cell = ChordGridContent::cell(chart, 0, GridLayout{4, 1, 0}, tenPerCharacter);
    EXPECT_EQ(cell.covered, (std::vector<bool>{true, true, true, true}));
}
