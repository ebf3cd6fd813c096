#pragma once
// Finding bars by time in the tab's bars as they are played (repeats written out, tab seconds): the
// bar a play position is in, the bars a span covers, and which pass of a repeated bar to loop.

#include <cstddef>
#include <optional>
#include <vector>

#include "app/notation/PlayedBar.h"
#include "app/practice/BarRange.h"

namespace harmolade::barLookup {

// A bar starting this close after a time already counts as started.
inline constexpr double kStartTolerance = 0.001;
// A span's ends are pulled in by this much, so neighbours it barely touches do not count…
inline constexpr double kSpanMargin = 0.05;
// …and a span is at least this long, so an instant finds the bar it lies in.
inline constexpr double kShortestSpan = 0.06;

// The position of the last bar, walking back from the end, that starts at or before `tabTime`
// (within the tolerance); none when none does or the time is not a number.
std::optional<std::size_t> startedBy(const std::vector<PlayedBar>& bars, double tabTime);

// The bar number at `tabTime`: the bar started by then, else the first bar; none without bars.
std::optional<int> currentBar(const std::vector<PlayedBar>& bars, double tabTime);

// The smallest through the largest bar number that the span from `from` to `to` (tab seconds)
// overlaps by more than the margin; none when no bar does.
std::optional<BarRange> covering(const std::vector<PlayedBar>& bars, double from, double to);

// The positions of a loop from `firstBar` to `lastBar`: the pass of the first bar whose start lies
// closest to `near` (the earlier of equals), and the first pass of the last bar from there on (the
// first bar itself when there is none). None when the first bar is not played at all.
struct LoopPositions {
    std::size_t first = 0;
    std::size_t last = 0;
};
std::optional<LoopPositions> loopPositions(const std::vector<PlayedBar>& bars, int firstBar, int lastBar, double near);

}  // namespace harmolade::barLookup
