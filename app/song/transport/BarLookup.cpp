/*
 * Answers time questions with linear scans over the bars in playing order, where one bar number
 * can occur several times. Results are therefore of two kinds, positions in the list and printed
 * bar numbers, and the two must not be mixed.
 */
#include "app/song/transport/BarLookup.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace harmolade::barLookup {

std::optional<std::size_t> startedBy(const std::vector<PlayedBar>& bars, double tabTime) {
    if (std::isnan(tabTime)) return std::nullopt;
    // Counts down without the unsigned index going below zero. With the tolerance, a bar starting
    // at 2.0 already counts at 1.9995.
    for (std::size_t i = bars.size(); i-- > 0;)
        if (bars[i].start <= tabTime + kStartTolerance) return i;
    return std::nullopt;
}

std::optional<int> currentBar(const std::vector<PlayedBar>& bars, double tabTime) {
    if (bars.empty() || std::isnan(tabTime)) return std::nullopt;
    const auto position = startedBy(bars, tabTime);
    return bars[position.value_or(0)].bar;
}

std::optional<BarRange> covering(const std::vector<PlayedBar>& bars, double from, double to) {
    if (!std::isfinite(from) || !std::isfinite(to)) return std::nullopt;
    const double lo = from + kSpanMargin;
    // For a span from 4 to 8 the test runs from 4.05 to 7.95, so a bar ending at 4 or starting at
    // 8 is left out.
    const double hi = std::max(to, from + kShortestSpan) - kSpanMargin;
    std::optional<BarRange> range;
    for (const auto& bar : bars) {
        if (!(bar.end > lo && bar.start < hi)) continue;
        if (!range)
            range = BarRange{bar.bar, bar.bar};
        else
            range = BarRange{std::min(range->lower, bar.bar), std::max(range->upper, bar.bar)};
    }
    return range;
}

std::optional<LoopPositions> loopPositions(const std::vector<PlayedBar>& bars, int firstBar, int lastBar, double near) {
    std::optional<std::size_t> first;
    double closest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < bars.size(); ++i) {
        if (bars[i].bar != firstBar) continue;
        const double distance = std::abs(bars[i].start - near);
        // The strict comparison keeps the earlier of two equally close passes.
        if (!first || distance < closest) {
            first = i;
            closest = distance;
        }
    }
    if (!first) return std::nullopt;
    std::size_t last = *first;
    // Searching from the chosen pass keeps last at or after first. For played bars 1 2 1 2 3, a
    // loop of 1 to 2 near the second pass gives positions 2 and 3.
    for (std::size_t i = *first; i < bars.size(); ++i)
        if (bars[i].bar == lastBar) {
            last = i;
            break;
        }
    return LoopPositions{*first, last};
}

}  // namespace harmolade::barLookup
