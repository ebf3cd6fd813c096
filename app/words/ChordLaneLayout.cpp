/*
 * Maps beats to x positions on a strip and a point on the strip back to a beat. operations() walks
 * from left to right, carrying the x up to which the last name claims the strip, and no state is
 * kept between calls.
 */
#include "app/words/ChordLaneLayout.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace harmolade {

std::vector<ChordLaneLayout::Operation> ChordLaneLayout::operations(const ChordChart& chart, const Input& input,
                                                                    const ChordNameWidth& nameWidth) {
    std::vector<Operation> operations;
    const double p = input.position;
    const double spacing = input.beatSpacing;
    if (chart.beats.empty() || !std::isfinite(p) || !(spacing > 0) || !std::isfinite(input.width)) return operations;

    // Bounds stay in floating point until they are known to be beat indices.
    const double first = std::max(std::floor(p) + 1, 0.0);
    // With position 3.5, spacing 40 and width 200, beats 4 to 10 are candidates; beat 8 lands at
    // 186, and beat 9 at 226 ends the loop.
    const double last = std::min(std::ceil(input.width / spacing + p) + 1, static_cast<double>(chart.beats.size() - 1));
    // A position past the last beat leaves first above last, so nothing is drawn.
    if (!(last >= first)) return operations;

    const double middle = input.height / 2;
    const double barLineHeight = input.laneHeight * kBarLineHeight;
    // Starts at minus infinity so that the first visited beat has room wherever it lies.
    double drawnTo = -std::numeric_limits<double>::infinity();
    for (auto m = static_cast<int>(first); m <= static_cast<int>(last); ++m) {
        const double x = beatX(m, input);
        if (!(x < input.width)) break;
        const ChordChart::Beat& beat = chart.beats[static_cast<std::size_t>(m)];
        if (beat.position == 1 && drawnTo <= x - kBarLineOffset)
            operations.push_back(
                {Operation::Kind::barLine, m, x - kBarLineOffset, middle - barLineHeight / 2, 1, barLineHeight, false});
        if (beat.changes && x >= drawnTo) {
            const double width = nameWidth(beat.chord);
            operations.push_back({Operation::Kind::name, m, x, middle, width, 0, beat.chord.isNoChord()});
            // A name at 26 that is 50 wide claims the strip up to 82, so a beat at 66 gets neither
            // name nor dot and one at 106 is drawn again.
            drawnTo = x + width + kNameMargin;
        } else if (x >= drawnTo) {
            operations.push_back({Operation::Kind::dot, m, x, middle, input.dotDiameter, input.dotDiameter, false});
        }
    }
    return operations;
}

std::optional<int> ChordLaneLayout::beatAt(const ChordChart& chart, double x, double position, double beatSpacing) {
    if (!(beatSpacing > 0)) return std::nullopt;
    // Inverts beatX(): x 100 at position 3.5 and spacing 40 gives 2.35 + 3.5 = 5.85, so beat 6.
    const double beat = std::round((x - kLead) / beatSpacing + position);  // halves away from zero
    // Written as negated comparisons so that NaN is rejected before the cast.
    if (!(beat >= 0) || !(beat < static_cast<double>(chart.beats.size()))) return std::nullopt;
    return static_cast<int>(beat);
}

int ChordLaneLayout::chordStart(const ChordChart& chart, int beat) {
    // The beat must be below the chart's beat count; a negative one skips the loop and gives 0.
    for (int i = beat; i >= 0; --i)
        if (chart.beats[static_cast<std::size_t>(i)].changes) return i;
    return 0;
}

}  // namespace harmolade
