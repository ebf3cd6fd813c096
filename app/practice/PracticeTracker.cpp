/*
 * Judges playback from a stream of clock ticks, comparing each with the one before to tell steady
 * playing from a jump. update marks bars as played and reports a clean run; it only clears
 * runIsClean, so the host must set it when a run begins. Loops are followed separately:
 * loopChanged fixes the bar range, loopRestarted counts passes over it, and the next loopChanged
 * judges those passes before starting afresh. barIndex serves both paths and the count-in, and
 * relies on bars being in ascending order.
 */
#include "app/practice/PracticeTracker.h"

#include <algorithm>
#include <cmath>

namespace harmolade {

namespace {

constexpr double kMaxTickStep = 0.3;        // a longer step between ticks is a jump
constexpr double kEndMargin = 0.6;          // a clean run ends this close to the recording's end
constexpr double kNearStartShare = 0.25;    // a bar entered within its first quarter counts
constexpr double kLastShare = 0.1;          // …and is played once its last tenth is reached
constexpr double kLoopTolerance = 0.1;      // loop ends this far outside a bar still take it in
constexpr double kBeatSearchSlack = 0.05;
constexpr double kShortestBeat = 0.15;
constexpr double kLongestBeat = 2.0;
constexpr int kFallbackBeats = 4;

}  // namespace

void PracticeTracker::update(bool looping, double time, double tabTime, float rate, double duration) {
    bool continuous = false;
    // Not continuous after no tick, a step back, or a time that cannot be compared (NaN).
    if (!lastAudio || !(time >= *lastAudio)) {
        lastAudio = time;
        runIsClean = false;
    } else {
        const double step = time - *lastAudio;
        continuous = step < kMaxTickStep;  // false for an infinite or undefined step
        lastAudio = time;
        if (looping || rate != 1.0F || !continuous) {
            runIsClean = false;
        } else if (runIsClean && duration > 0 && time >= duration - kEndMargin) {
            // Cleared before the callback, so a run reports once: with a 200 s recording, at the
            // first tick from 199.4 s on.
            runIsClean = false;
            if (onPlayedThrough) onPlayedThrough();
        }
    }

    const std::optional<std::size_t> i = barIndex(tabTime);
    if (!i) {
        current.reset();
        return;
    }
    const PlayedBar& bar = bars[*i];
    const double length = bar.end - bar.start;
    if (current != i) {
        // Coming straight from the previous bar counts as a start even when the tick lands late:
        // in a 0.5 s bar the first quarter is 0.125 s, which steps of nearly 0.3 s can skip.
        const bool straightOn = continuous && current && *i >= 1 && *current == *i - 1;
        enteredNearStart = straightOn || tabTime - bar.start < kNearStartShare * length;
        current = i;
    }
    // A bar from 10 to 12 s is played once a steady tick reaches 11.8 s.
    if (continuous && enteredNearStart && tabTime >= bar.end - kLastShare * length) {
        if (played.insert(bar.bar).second) newlyPlayed.insert(bar.bar);
    }
}

std::optional<std::size_t> PracticeTracker::barIndex(double tabTime) const {
    if (bars.empty() || !std::isfinite(tabTime)) return std::nullopt;
    if (tabTime < bars.front().start || tabTime >= bars.back().end) return std::nullopt;
    if (current && *current < bars.size() && bars[*current].start <= tabTime && tabTime < bars[*current].end)
        return current;
    std::size_t low = 0;
    std::size_t high = bars.size() - 1;
    while (low < high) {
        // Rounding up keeps the search moving: with low 0 and high 1, mid is 1, whereas rounding
        // down could set low to 0 again forever.
        const std::size_t mid = (low + high + 1) / 2;
        if (tabTime >= bars[mid].start)
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}

std::optional<PracticeTracker::CountIn> PracticeTracker::beatsPerBar(const TabTimeMap& map, double time) const {
    if (beats.size() < 2) return std::nullopt;
    const double t = map.tabTime(time);
    // The slack lets a start just past a beat still use it: at 10.03 s the search begins at 9.98 s
    // and finds a beat at 10 s. Capping at the second-to-last beat keeps j + 1 in range.
    const auto first = std::lower_bound(beats.begin(), beats.end(), t - kBeatSearchSlack);
    const std::size_t last = beats.size() - 2;
    const std::size_t j = first == beats.end() ? last : std::min(static_cast<std::size_t>(first - beats.begin()), last);
    const double interval = map.audioTime(beats[j + 1]) - map.audioTime(beats[j]);
    if (!(interval > kShortestBeat && interval < kLongestBeat)) return std::nullopt;

    const std::optional<std::size_t> i = barIndex(t);
    if (!i) return CountIn{kFallbackBeats, interval};
    const double perBar = std::round((bars[*i].end - bars[*i].start) / (beats[j + 1] - beats[j]));
    // Converting NaN to int is undefined and clamp does not remove it, so it is caught first; an
    // infinite count clamps to 8.
    if (std::isnan(perBar)) return CountIn{kFallbackBeats, interval};
    return CountIn{static_cast<int>(std::clamp(perBar, 2.0, 8.0)), interval};
}

void PracticeTracker::loopChanged(std::optional<TabSpan> loop) {
    // A loop repeated without ever reaching full speed is worth offering as a tricky spot.
    if (loopBars && loopRestarts >= 1 && loopTopRate < 1.0F) suggestTricky(*loopBars);
    loopBars = loop ? barRange(*loop) : std::nullopt;
    loopRestarts = 0;
    loopTopRate = 0;
}

void PracticeTracker::loopRestarted(float rate) {
    if (!loopBars) return;
    ++loopRestarts;
    if (rate > loopTopRate) loopTopRate = rate;  // a NaN rate leaves it
    for (const TrickySection& section : openSections) {
        if (!loopBars->overlaps(section.firstBar, section.lastBar)) continue;
        SectionLoops& loops = sectionLoops[section.id];
        ++loops.count;
        if (rate > loops.best) loops.best = rate;
    }
}

std::optional<BarRange> PracticeTracker::barRange(TabSpan span) const {
    std::optional<BarRange> inside;
    for (const PlayedBar& bar : bars) {
        if (bar.start >= span.lower - kLoopTolerance && bar.end <= span.upper + kLoopTolerance) {
            inside = inside ? BarRange{std::min(inside->lower, bar.bar), std::max(inside->upper, bar.bar)}
                            : BarRange{bar.bar, bar.bar};
        }
    }
    if (inside) return inside;
    // A loop within a single bar may enclose no whole bar, so the bar at its middle stands for it.
    const std::optional<std::size_t> middle = barIndex((span.lower + span.upper) / 2);
    if (!middle) return std::nullopt;
    return BarRange{bars[*middle].bar, bars[*middle].bar};
}

void PracticeTracker::suggestTricky(BarRange range) {
    if (offered.count(range)) return;
    const bool alreadyTricky = std::any_of(openSections.begin(), openSections.end(), [&](const TrickySection& s) {
        return range.overlaps(s.firstBar, s.lastBar);
    });
    // The range is not recorded as offered here, so it can still come up once no open section
    // overlaps it.
    if (alreadyTricky) return;
    offered.insert(range);
    if (onSuggestTricky) onSuggestTricky(range);
}

}  // namespace harmolade
