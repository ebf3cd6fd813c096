/*
 * Turns a chart into grid geometry in two stages: fitting() picks one row layout for the whole
 * chart from the widths its names ask for, then cell() places one bar's names and dots under that
 * layout. Both take bar ranges from beatsOf(), so later indexing stays within the chart's beats.
 * Both also measure how long a chord lasts with nextChange(), which stops at the bar's end.
 */
#include "app/words/ChordGridLayout.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>

namespace harmolade {

namespace {

constexpr double kNameShare = 0.75;   // of a name's width that its beats must give it
constexpr double kNamePadding = 8;
constexpr double kNeedPercentile = 0.95;
constexpr double kSmallestBeat = 22;  // times the text scale
constexpr double kBeatPerNameSize = 0.9;

// The beat after `from` where the next chord of the bar begins, or the bar's end.
int nextChange(const ChordChart& chart, int from, int end) {
    int next = from + 1;
    while (next < end && !chart.beats[static_cast<std::size_t>(next)].changes) ++next;
    return next;
}

}  // namespace

ChordChart::BarRange ChordGridContent::beatsOf(const ChordChart& chart, int bar) {
    const int count = static_cast<int>(chart.beats.size());
    const ChordChart::BarRange& range = chart.bars[static_cast<std::size_t>(bar)];
    const int first = std::clamp(range.first, 0, count);
    // The end is clamped from the cut first beat upwards, so a reversed range comes out empty:
    // with 10 beats, 8 to 5 becomes 8 to 8, and 8 to 14 becomes 8 to 10.
    return {first, std::clamp(range.end, first, count)};
}

int GridLayout::usualBeatsPerBar(const ChordChart& chart) {
    if (chart.bars.empty()) return 4;
    std::map<int, int> barsByLength;  // ascending, so the first of the largest count is the shorter
    for (std::size_t bar = 0; bar < chart.bars.size(); ++bar) {
        const ChordChart::BarRange range = ChordGridContent::beatsOf(chart, static_cast<int>(bar));
        ++barsByLength[range.end - range.first];
    }
    const auto usual = std::max_element(barsByLength.begin(), barsByLength.end(),
                                        [](const auto& a, const auto& b) { return a.second < b.second; });
    // If most bars were cut to nothing the usual length is 0, and fitting() divides by this value.
    return std::max(usual->first, 1);
}

GridLayout GridLayout::fitting(const ChordChart& chart, double nameSize, double scale, double width,
                               const ChordNameWidth& nameWidth) {
    GridLayout layout;
    layout.beatsPerBar = usualBeatsPerBar(chart);

    // What each named chord asks of every beat it lasts.
    std::vector<double> needs;
    for (std::size_t bar = 0; bar < chart.bars.size(); ++bar) {
        const auto [first, end] = ChordGridContent::beatsOf(chart, static_cast<int>(bar));
        for (int k = first; k < end; ++k) {
            const ChordChart::Beat& beat = chart.beats[static_cast<std::size_t>(k)];
            if (!beat.changes || beat.chord.isNoChord()) continue;
            const int span = nextChange(chart, k, end) - k;
            // A name 40 wide asks for 40 * 0.75 + 8 = 38, so 19 from each beat when it lasts two.
            needs.push_back((nameWidth(beat.chord) * kNameShare + kNamePadding) / span);
        }
    }
    double usualNeed = 0;
    if (!needs.empty()) {
        // Taking a high percentile rather than the maximum keeps one very wide name from reducing
        // the bars in every row. With 11 needs the index is floor(9.5) = 9, the second largest.
        const auto at = needs.begin() + static_cast<std::ptrdiff_t>(
                                            std::floor(static_cast<double>(needs.size() - 1) * kNeedPercentile));
        std::nth_element(needs.begin(), at, needs.end());
        usualNeed = *at;
    }
    const double smallestBeat = std::max({kSmallestBeat * scale, kBeatPerNameSize * nameSize, usualNeed});

    // Checked in floating point: a zero smallest beat or a huge width must not reach the cast.
    const double available = width - 2 * kInset;
    const double fit = std::floor(available / (layout.beatsPerBar * smallestBeat));
    // The negated test also sends NaN to one bar. With 600 available, 4 beats a bar and a smallest
    // beat of 40, fit is floor(3.75) = 3, and the beats then widen to 600 / 12 = 50.
    layout.barsPerRow = !(fit >= 1) ? 1 : fit >= kMostBarsPerRow ? kMostBarsPerRow : static_cast<int>(fit);
    layout.beatWidth = available > 0 ? available / (layout.barsPerRow * layout.beatsPerBar) : 0;
    return layout;
}

std::vector<ChordGridContent::Span> ChordGridContent::spans(const ChordChart& chart, int first, int end,
                                                            bool firstInRow) {
    std::vector<Span> spans;
    for (int i = first; i < end; ++i) {
        const ChordChart::Beat& beat = chart.beats[static_cast<std::size_t>(i)];
        // A first beat that is itself a change also passes this test, but its span is not marked
        // as continuing.
        const bool carriedIntoRow = i == first && firstInRow && !beat.chord.isNoChord();
        if (!beat.changes && !carriedIntoRow) continue;
        spans.push_back(Span{i, nextChange(chart, i, end) - i, beat.chord, !beat.changes, std::nullopt});
    }
    return spans;
}

ChordGridContent::Cell ChordGridContent::cell(const ChordChart& chart, int bar, const GridLayout& layout,
                                              const ChordNameWidth& nameWidth) {
    Cell cell;
    const auto [first, end] = beatsOf(chart, bar);
    cell.first = first;
    cell.end = end;
    const int count = end - first;
    // A long bar keeps the width of the others; a short one leaves its end empty.
    cell.unit = count > layout.beatsPerBar ? layout.cellWidth() / count : layout.beatWidth;
    // Testing for one bar per row first also keeps the remainder from dividing by zero.
    const bool firstInRow = layout.barsPerRow <= 1 || bar % layout.barsPerRow == 0;
    cell.spans = spans(chart, first, end, firstInRow);
    if (!cell.spans.empty() && count < layout.beatsPerBar) {
        Span& last = cell.spans.back();
        // The last name may run on into the empty end. In a three-beat bar laid out for four beats
        // of 50, a name on the second beat gets 200 - 50 = 150 instead of 100.
        last.room = layout.cellWidth() - (last.start - first) * cell.unit;
    }

    cell.covered.assign(static_cast<std::size_t>(count), false);
    for (const Span& span : cell.spans) {
        int beats = span.length;
        if (cell.unit > 0) {
            // A name 60 wide over four beats of 50 reaches 66, so it covers two beats and leaves
            // two dotted.
            const double reach = std::min(span.available(cell.unit) - kNameMargin, nameWidth(span.chord)) + kNameMargin;
            const double needed = std::max(1.0, std::ceil(reach / cell.unit));
            // Coverage never exceeds the span's own beats, even when the name has extra room, so
            // the indices below stay inside the bar.
            if (needed < span.length) beats = static_cast<int>(needed);
        }
        for (int i = span.start; i < span.start + beats; ++i) cell.covered[static_cast<std::size_t>(i - first)] = true;
    }
    return cell;
}

}  // namespace harmolade
