#pragma once
// The beat-level chord chart every chord view reads: each beat of a song's analysis with its bar,
// its position in the bar and the one chord sounding on it (after the chord fixes), the bars as
// ranges of beats, the key the chords suggest, and where the chart ends.

#include <optional>
#include <span>
#include <vector>

#include "core/analysis/SongAnalysis.h"
#include "core/chords/ChordFix.h"
#include "core/chords/ChordLabel.h"
#include "core/chords/ChordSegment.h"
#include "core/chords/Key.h"

namespace harmolade {

struct ChordChart {
    struct Beat {
        double time = 0;    // seconds
        int bar = 0;        // index into bars
        int position = 1;   // 1-based position in the bar; 1 is a downbeat
        ChordLabel chord;   // noChord() when none sounds
        bool changes = false;  // differs from the previous beat's chord; always true on the first beat

        bool operator==(const Beat&) const = default;
    };

    // Beats first … end − 1.
    struct BarRange {
        int first = 0;
        int end = 0;

        bool operator==(const BarRange&) const = default;
    };

    struct Span {
        double start = 0;
        double end = 0;

        bool operator==(const Span&) const = default;
    };

    std::vector<Beat> beats;
    std::vector<BarRange> bars;  // consecutive, together covering every beat
    Key key;
    double end = 0;  // the last beat's time plus one typical beat length

    ChordChart() = default;
    // Later fixes win where fixes overlap. Without beats: no bars, end 0.5 and C major.
    ChordChart(const SongAnalysis& analysis, std::span<const ChordFix> fixes);

    // Each fix, in order, cuts away what lies under it and takes its place; the result is sorted by
    // start (stably). Fixes that do not end after they start are skipped, and when none applies the
    // segments come back as they were.
    static std::vector<ChordDecoder::Segment> apply(std::span<const ChordFix> fixes,
                                                    std::vector<ChordDecoder::Segment> segments);

    // The beat a time falls in, counting a time up to 0.05 s before a beat as that beat; none before
    // the first beat's reach or without beats.
    std::optional<int> beatIndex(double time) const;
    static std::optional<int> beatIndex(std::span<const Beat> beats, double time);

    // From beat `beat` (0 ≤ beat < beats.size()) to the next beat whose chord changes, or to end.
    Span chordSpan(int beat) const;

    // A time counted in beats: i + the fraction of beat i that has passed, beat i being the one
    // beatIndex gives. Before the first beat the count runs negative at the first beat's length (half a
    // second for a chart of one beat); without beats it is 0. A NaN time gives NaN.
    double beatPosition(double time) const;

    bool operator==(const ChordChart&) const = default;
};

}  // namespace harmolade
