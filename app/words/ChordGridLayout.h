#pragma once
// The chord grid's geometry as pure functions of the chart: how many beats a bar usually has, how many
// bars fit in a row, and, per bar cell, the chord names it shows (spans), how wide a beat slot is and
// which beats a name covers. Names are measured through a callback, so the rules run without fonts.

#include <functional>
#include <optional>
#include <vector>

#include "core/chords/ChordChart.h"

namespace harmolade {

// The semibold width of a chord's name at the grid's name size.
using ChordNameWidth = std::function<double(const ChordLabel&)>;

struct GridLayout {
    static constexpr double kInset = 12;     // around the rows, every side
    static constexpr double kRowGap = 6;
    static constexpr int kMostBarsPerRow = 8;

    int beatsPerBar = 4;
    int barsPerRow = 1;
    double beatWidth = 0;  // 0 while the grid is no wider than its insets

    // For the name size, the text scale and the grid's whole width. The beats of a row fill the width
    // left inside the insets; a grid no wider than its insets gets beat width 0 and shows no rows.
    static GridLayout fitting(const ChordChart& chart, double nameSize, double scale, double width,
                              const ChordNameWidth& nameWidth);

    // The bar length most bars have, the shorter on a tie; 4 without bars; at least 1.
    static int usualBeatsPerBar(const ChordChart& chart);

    double cellWidth() const { return beatsPerBar * beatWidth; }

    bool operator==(const GridLayout&) const = default;
};

// What one bar cell of the grid shows.
struct ChordGridContent {
    static constexpr double kNameInset = 4;   // from the slot's left edge to the name
    static constexpr double kNameMargin = 6;  // kept free after a name

    // One chord name in a bar.
    struct Span {
        int start = 0;   // beat where the name stands
        int length = 1;  // beats it lasts within the bar
        ChordLabel chord;
        bool continuing = false;      // carries on from before `start`
        std::optional<double> room;   // width the name may use when not `length` beats

        // The width given to the name: its room, else its beats.
        double available(double unit) const { return room.value_or(length * unit); }

        bool operator==(const Span&) const = default;
    };

    struct Cell {
        int first = 0;  // the bar's beats: first … end − 1
        int end = 0;
        double unit = 0;  // width of one beat slot
        std::vector<Span> spans;
        std::vector<bool> covered;  // per beat of the bar: a name lies over it, so it has no dot

        int count() const { return end - first; }
        bool operator==(const Cell&) const = default;
    };

    // The bar's beat range, cut to the chart's beats (malformed ranges become empty).
    static ChordChart::BarRange beatsOf(const ChordChart& chart, int bar);

    // One name per chord change in the bar, and at the start of a row one for a chord that carries on
    // into it (unless nothing sounds).
    static std::vector<Span> spans(const ChordChart& chart, int first, int end, bool firstInRow);

    // The cell of bar `bar` (0 ≤ bar < bars.size()) under `layout`.
    static Cell cell(const ChordChart& chart, int bar, const GridLayout& layout, const ChordNameWidth& nameWidth);
};

}  // namespace harmolade
