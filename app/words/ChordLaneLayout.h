#pragma once
// The chord lane's strip as a list of draw operations, a pure function of the position: beats come in
// from the right at a fixed spacing, each chord change named, the other beats dotted, bar lines before
// first beats; a name that would run into the one before is left out, and nothing is drawn under a
// name. Only beats from the one after the current one to just past the right edge are visited.

#include <functional>
#include <optional>
#include <vector>

#include "app/words/ChordGridLayout.h"
#include "core/chords/ChordChart.h"

namespace harmolade {

struct ChordLaneLayout {
    static constexpr double kLead = 6;            // x of a beat the moment it becomes current
    static constexpr double kBarLineOffset = 4;   // a bar line stands this far before its first beat
    static constexpr double kBarLineHeight = 0.48;  // of the lane height
    static constexpr double kNameMargin = 6;      // kept free after a name

    struct Input {
        double position = 0;     // p, in beats (ChordChart::beatPosition)
        double width = 0;        // D, of the strip
        double height = 0;       // E, of the strip
        double beatSpacing = 0;  // W
        double laneHeight = 0;   // L
        double dotDiameter = 3;
    };

    struct Operation {
        enum class Kind { barLine, name, dot };
        Kind kind = Kind::dot;
        int beat = 0;
        // barLine: the rectangle's top-left corner and size. name: the middle of its left edge and its
        // width. dot: its centre and diameter (as width and height).
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
        bool muted = false;  // a name of no chord

        bool operator==(const Operation&) const = default;
    };

    // x of beat m.
    static double beatX(double beat, const Input& input) { return input.beatSpacing * (beat - input.position) + kLead; }

    static std::vector<Operation> operations(const ChordChart& chart, const Input& input, const ChordNameWidth& nameWidth);

    // The beat nearest to a point x of the strip (halves away from zero), if the chart has it.
    static std::optional<int> beatAt(const ChordChart& chart, double x, double position, double beatSpacing);

    // The beat where the chord sounding on `beat` began: the nearest change at or before it, else 0.
    static int chordStart(const ChordChart& chart, int beat);
};

}  // namespace harmolade
