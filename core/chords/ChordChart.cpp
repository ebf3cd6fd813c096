/*
 * Turns a song analysis into a chart with one chord per beat, then answers time queries against
 * it. Construction cuts the fixes into the chord segments, parses the labels, numbers the beats
 * within their bars, and gives each beat the segment that overlaps it longest. Bars, chart end and
 * key follow from those beats. The queries share one binary search over beat times, so they rely
 * on the beats being in ascending order.
 */
#include "core/chords/ChordChart.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "core/Precondition.h"
#include "core/chords/ChordDecoder.h"

namespace harmolade {

namespace {

constexpr double kBeatReach = 0.05;      // a time this much before a beat already counts as that beat
constexpr double kDefaultBeatLength = 0.5;
constexpr double kShortestBeat = 0.05;   // beat lengths used as divisors are never shorter

}  // namespace

std::vector<ChordDecoder::Segment> ChordChart::apply(std::span<const ChordFix> fixes,
                                                     std::vector<ChordDecoder::Segment> segments) {
    for (const ChordFix& fix : fixes) {
        // Written as a negation so that a NaN bound also skips the fix.
        if (!(fix.end > fix.start)) continue;
        std::vector<ChordDecoder::Segment> next;
        next.reserve(segments.size() + 2);
        for (ChordDecoder::Segment& segment : segments) {
            if (segment.end <= fix.start || segment.start >= fix.end) {
                next.push_back(std::move(segment));
                continue;
            }
            // What sticks out on either side of the fix stays.
            if (segment.start < fix.start) next.push_back({segment.start, fix.start, segment.label});
            // Not an else: a segment reaching past both sides is split in two. With C over 0–10
            // and a fix G over 4–6, C remains on 0–4 and 6–10.
            if (segment.end > fix.end) next.push_back({fix.end, segment.end, segment.label});
        }
        next.push_back({fix.start, fix.end, fix.label});
        // The fix was appended last, behind pieces that may start after it, so the order has to be
        // restored before the next fix is applied.
        std::stable_sort(next.begin(), next.end(),
                         [](const ChordDecoder::Segment& a, const ChordDecoder::Segment& b) { return a.start < b.start; });
        segments = std::move(next);
    }
    return segments;
}

ChordChart::ChordChart(const SongAnalysis& analysis, std::span<const ChordFix> fixes) {
    const std::vector<double>& times = analysis.beats;
    const std::size_t n = times.size();
    if (n == 0) {
        end = kDefaultBeatLength;
        key = Key::cMajor();
        return;
    }

    // Fixes go in before any beat is matched, so they compete by overlap like other segments: a
    // fix covering only a sliver of a beat may not change its chord.
    const std::vector<ChordDecoder::Segment> segments = apply(fixes, analysis.chords);
    std::vector<ChordLabel> labels;
    labels.reserve(segments.size());
    for (const ChordDecoder::Segment& segment : segments)
        labels.push_back(ChordLabel::fromHarte(segment.label).value_or(ChordLabel::noChord()));

    const std::vector<int> positions = ChordDecoder::beatPositions(times, analysis.downbeats);
    // The mean gap: beats at 0, 0.5, 1.0 and 1.5 give 1.5 / 3 = 0.5. It stands in for the missing
    // length of the last beat.
    const double typicalLength = n >= 2 ? (times[n - 1] - times[0]) / static_cast<double>(n - 1) : kDefaultBeatLength;

    beats.reserve(n);
    int barStart = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double from = times[i];
        // The first beat opens bar 0 whatever its position, so a pickup gets its own bar:
        // positions 3, 4, 1, 2 give the bars 0–2 and 2–4.
        if (i > 0 && positions[i] == 1) {
            bars.push_back({barStart, static_cast<int>(i)});
            barStart = static_cast<int>(i);
        }
        const double to = i + 1 < n ? times[i + 1] : from + typicalLength;

        // The segment that covers most of the beat; the earlier in the list on a tie.
        std::size_t winner = segments.size();
        double largestOverlap = 0;
        for (std::size_t s = 0; s < segments.size(); ++s) {
            const ChordDecoder::Segment& segment = segments[s];
            if (!(segment.end > from && segment.start < to)) continue;
            const double overlap = std::min(to, segment.end) - std::max(from, segment.start);
            // Starting from 0, a beat that nothing overlaps keeps the out-of-range winner and
            // becomes no chord. Uncovered time does not compete, so a segment over a small part of
            // an otherwise empty beat still wins.
            if (overlap > largestOverlap) {
                largestOverlap = overlap;
                winner = s;
            }
        }
        const ChordLabel chord = winner < segments.size() ? labels[winner] : ChordLabel::noChord();
        const bool changes = i == 0 || chord != beats.back().chord;
        // A bar is stored only once it closes, so the size of bars is the index of the one still
        // open.
        beats.push_back({from, static_cast<int>(bars.size()), positions[i], chord, changes});
    }
    bars.push_back({barStart, static_cast<int>(n)});
    end = times[n - 1] + typicalLength;

    std::vector<std::pair<ChordLabel, double>> weighted;
    weighted.reserve(n);
    // Each chord weighs as many seconds as its beat lasts, the last beat running to end.
    for (std::size_t i = 0; i < n; ++i)
        weighted.emplace_back(beats[i].chord, (i + 1 < n ? times[i + 1] : end) - times[i]);
    key = Key::detect(weighted);
}

std::optional<int> ChordChart::beatIndex(std::span<const Beat> beats, double time) {
    if (beats.empty() || time < beats.front().time - kBeatReach) return std::nullopt;
    // The last beat that the time has reached.
    std::size_t lo = 0;
    std::size_t hi = beats.size() - 1;
    while (lo < hi) {
        // Rounds up so that lo = mid makes progress; with lo 0 and hi 1, rounding down would give
        // mid 0 again and loop forever.
        const std::size_t mid = (lo + hi + 1) / 2;
        if (time + kBeatReach >= beats[mid].time)
            lo = mid;
        else
            hi = mid - 1;
    }
    return static_cast<int>(lo);
}

std::optional<int> ChordChart::beatIndex(double time) const { return beatIndex(beats, time); }

ChordChart::Span ChordChart::chordSpan(int beat) const {
    HARMOLADE_PRECONDITION(beat >= 0 && static_cast<std::size_t>(beat) < beats.size());
    // The search starts one past the beat, since the beat may itself be marked as a change. For
    // the last beat that is already the end of the list.
    const auto next = std::find_if(beats.begin() + beat + 1, beats.end(), [](const Beat& b) { return b.changes; });
    return {beats[static_cast<std::size_t>(beat)].time, next == beats.end() ? end : next->time};
}

double ChordChart::beatPosition(double time) const {
    if (beats.empty()) return 0;
    const double first = beats.front().time;
    if (time < first) {
        const double length = beats.size() == 1 ? kDefaultBeatLength : std::max(kShortestBeat, beats[1].time - first);
        return (time - first) / length;
    }
    // A NaN time fails the comparisons here and in the search, which then settles on beat 0; the
    // NaN fraction carries it to the result.
    const auto i = static_cast<std::size_t>(beatIndex(time).value_or(0));
    const double from = beats[i].time;
    const double next = i + 1 < beats.size() ? beats[i + 1].time : end;
    // Just before a beat, beatIndex already names that beat and the fraction is negative, so it is
    // held at 0: with beats at 1.0 and 1.5, time 1.47 gives exactly 1. Beyond end the count stays
    // at the number of beats.
    const double fraction = (time - from) / std::max(next - from, kShortestBeat);
    // Spelled out rather than std::clamp so that a NaN fraction stays NaN instead of reaching a bound.
    return static_cast<double>(i) + (fraction < 0 ? 0 : fraction > 1 ? 1 : fraction);
}

}  // namespace harmolade
