/*
 * Checks how a song analysis and the user's chord fixes become a chart of beats, bars, chord
 * changes and a key. Most tests build a SongAnalysis through analysisOf, construct a ChordChart
 * from it and compare the result with values worked out by hand. The chart's end closes the last
 * beat, so chords, spans, key weights and beat positions all depend on it. Fixes act on the
 * segments before the beats pick their chords, which is why apply is also tested alone.
 */
#include "core/chords/ChordChart.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using namespace harmolade;

namespace {

using Segment = ChordDecoder::Segment;

// The last constructor argument stays 0.0, so cases differ only in beats, downbeats and segments.
SongAnalysis analysisOf(std::vector<double> beats, std::vector<double> downbeats, std::vector<Segment> chords) {
    return SongAnalysis(std::move(beats), std::move(downbeats), std::move(chords), 0.0);
}

// The text must be one that fromHarte accepts, because the optional is dereferenced without a
// check.
ChordLabel label(const std::string& text) { return *ChordLabel::fromHarte(text); }

std::vector<ChordLabel> chordsOf(const ChordChart& chart) {
    std::vector<ChordLabel> chords;
    for (const auto& beat : chart.beats) chords.push_back(beat.chord);
    return chords;
}

std::vector<bool> changesOf(const ChordChart& chart) {
    std::vector<bool> changes;
    for (const auto& beat : chart.beats) changes.push_back(beat.changes);
    return changes;
}

}  // namespace

TEST(ChordChart, BeatsBarsAndEnd) {
    using Bar = ChordChart::BarRange;
    // Positions count from 1 within a bar, while barOfBeat is a 0-based index into bars. A bar
    // range holds its first beat and the beat after its last, so {2, 5} covers beats 2, 3 and 4.
    struct Case {
        const char* name;
        SongAnalysis analysis;
        std::vector<int> positions;
        std::vector<int> barOfBeat;
        std::vector<Bar> bars;
        double end;
    };
    // The end is the last beat plus the mean gap: beats 1.0, 1.5 and 3.0 have gaps averaging 1.0,
    // which gives 4.0. A single beat has no gap and lasts 0.5 s, so 10.0 ends at 10.5. With no
    // beats the end is 0.5, even though the segment runs to 5.
    const Case cases[] = {
        {"no beats", analysisOf({}, {}, {{0, 5, "G:maj"}}), {}, {}, {}, 0.5},
        {"one beat", analysisOf({10.0}, {}, {{0, 20, "C:maj"}}), {1}, {0}, {{0, 1}}, 10.5},
        // Downbeats on beats 2 and 5: a pickup bar of two beats, a bar of three, a bar begun.
        {"downbeats on beats 2 and 5", analysisOf({1, 2, 3, 4, 5, 6}, {3, 6}, {}), {2, 3, 1, 2, 3, 1}, {0, 0, 1, 1, 1, 2},
         {{0, 2}, {2, 5}, {5, 6}}, 7.0},
        {"a downbeat on beat 0 opens no empty bar", analysisOf({0.5, 1.0, 1.5, 2.0, 2.5}, {0.5, 2.5}, {}),
         {1, 2, 3, 4, 1}, {0, 0, 0, 0, 1}, {{0, 4}, {4, 5}}, 3.0},
        {"uneven beats: the typical length is their mean", analysisOf({1.0, 1.5, 3.0}, {}, {}), {1, 2, 3}, {0, 0, 0},
         {{0, 3}}, 4.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ChordChart chart(c.analysis, {});
        // The loop indexes both lists by the same i, so a size mismatch has to stop the test here.
        ASSERT_EQ(chart.beats.size(), c.analysis.beats.size());
        for (std::size_t i = 0; i < chart.beats.size(); ++i) {
            EXPECT_EQ(chart.beats[i].time, c.analysis.beats[i]);
            EXPECT_EQ(chart.beats[i].position, c.positions[i]) << i;
            EXPECT_EQ(chart.beats[i].bar, c.barOfBeat[i]) << i;
        }
        EXPECT_EQ(chart.bars, c.bars);
        EXPECT_DOUBLE_EQ(chart.end, c.end);
        // Without beats no chord carries weight, so the key is C major despite the G:maj segment.
        if (c.analysis.beats.empty()) {
            EXPECT_EQ(chart.key, Key::cMajor());
        }
    }
}

TEST(ChordChart, EachBeatTakesTheSegmentThatCoversMostOfIt) {
    const auto N = ChordLabel::noChord();
    struct Case {
        const char* name;
        std::vector<Segment> segments;
        std::vector<ChordLabel> chords;  // of beats at 1.0 and 2.0 (the second spans 2.0–3.0)
    };
    // The beat at 1.0 spans 1.0–2.0. In the larger-overlap case A:min covers 0.4 s of it and F:maj
    // 0.6 s, so F:maj wins; in the next beat F:maj has 0.4 s and G:maj 0.6 s. In a tie of 0.5 s
    // each, list order decides, not start time.
    const Case cases[] = {
        {"a tie goes to the earlier segment", {{0.0, 1.5, "A:min"}, {1.5, 2.0, "E:min"}, {2.0, 3.0, "C:maj"}},
         {label("A:min"), label("C:maj")}},
        {"earlier in the list, not in time", {{1.5, 2.0, "E:min"}, {0.0, 1.5, "A:min"}, {2.0, 3.0, "C:maj"}},
         {label("E:min"), label("C:maj")}},
        {"the larger overlap", {{0.0, 1.4, "A:min"}, {1.4, 2.4, "F:maj"}, {2.4, 9.0, "G:maj"}},
         {label("F:maj"), label("G:maj")}},
        {"touching is no overlap", {{0.0, 1.0, "A:min"}, {3.0, 4.0, "G:maj"}}, {N, N}},
        {"labels that are not chord labels", {{0.0, 2.0, ""}, {2.0, 3.0, "c:maj"}}, {N, N}},
        {"N is no chord", {{0.0, 2.0, "N"}, {2.0, 3.0, "D:7"}}, {N, label("D:7")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The mean gap of 1.0 puts the end at 3.0, which gives the second beat its span.
        const ChordChart chart(analysisOf({1.0, 2.0}, {}, c.segments), {});
        EXPECT_EQ(chordsOf(chart), c.chords);
    }
}

TEST(ChordChart, FixesCutAwayWhatLiesUnderThem) {
    const std::vector<Segment> whole = {{0.0, 4.0, "C:maj"}};
    struct Case {
        const char* name;
        std::vector<Segment> segments;
        std::vector<ChordFix> fixes;
        std::vector<Segment> result;
    };
    // Fixes are applied in list order, each to the result of those before it. With G on 1.0–3.0
    // and then A:min on 2.0–2.5, the first fix leaves C, G, C and the second splits the G into
    // 1.0–2.0 and 2.5–3.0. A fix whose end is not after its start is skipped and does not trigger
    // the sort either.
    const Case cases[] = {
        {"inside one segment: three pieces", whole, {{1.0, 2.0, "G:maj"}},
         {{0.0, 1.0, "C:maj"}, {1.0, 2.0, "G:maj"}, {2.0, 4.0, "C:maj"}}},
        {"an empty span changes nothing", whole, {{3.0, 3.0, "G:maj"}}, whole},
        {"a reversed span changes nothing", whole, {{3.0, 2.0, "G:maj"}}, whole},
        {"the later of two fixes wins", whole, {{1.0, 2.0, "G:maj"}, {1.0, 2.0, "A:min"}},
         {{0.0, 1.0, "C:maj"}, {1.0, 2.0, "A:min"}, {2.0, 4.0, "C:maj"}}},
        {"a later fix cuts an earlier one", whole, {{1.0, 3.0, "G:maj"}, {2.0, 2.5, "A:min"}},
         {{0.0, 1.0, "C:maj"}, {1.0, 2.0, "G:maj"}, {2.0, 2.5, "A:min"}, {2.5, 3.0, "G:maj"}, {3.0, 4.0, "C:maj"}}},
        {"covering segments vanish, ends are trimmed",
         {{0.0, 1.0, "C:maj"}, {1.0, 2.0, "D:min"}, {2.0, 3.0, "E:min"}, {3.0, 4.0, "F:maj"}},
         {{0.5, 3.0, "N"}},
         {{0.0, 0.5, "C:maj"}, {0.5, 3.0, "N"}, {3.0, 4.0, "F:maj"}}},
        {"without an applied fix the order stays", {{2.0, 3.0, "D:min"}, {0.0, 1.0, "C:maj"}}, {{1.0, 1.0, "E:min"}},
         {{2.0, 3.0, "D:min"}, {0.0, 1.0, "C:maj"}}},
        {"an applied fix sorts by start", {{2.0, 3.0, "D:min"}, {0.0, 1.0, "C:maj"}}, {{5.0, 6.0, "E:min"}},
         {{0.0, 1.0, "C:maj"}, {2.0, 3.0, "D:min"}, {5.0, 6.0, "E:min"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChordChart::apply(c.fixes, c.segments), c.result);
    }
}

TEST(ChordChart, ChangesAndChordSpansFollowTheFixes) {
    // Six beats a second apart under one C major segment; the user fixes beats 2 and 3 to G.
    const auto analysis = analysisOf({0, 1, 2, 3, 4, 5}, {}, {{0.0, 6.0, "C:maj"}});
    // The fix covers beats 2 and 3 exactly and leaves C major on 0–2 and 4–6, so the return to C
    // at beat 4 counts as a change too.
    const std::vector<ChordFix> fixes = {{2.0, 4.0, "G:maj"}};
    const ChordChart chart(analysis, fixes);
    const auto C = label("C:maj");
    const auto G = label("G:maj");
    EXPECT_EQ(chordsOf(chart), (std::vector<ChordLabel>{C, C, G, G, C, C}));
    EXPECT_EQ(changesOf(chart), (std::vector<bool>{true, false, true, false, true, false}));
    EXPECT_EQ(chart.end, 6.0);
    EXPECT_EQ(chart.chordSpan(0), (ChordChart::Span{0.0, 2.0}));
    EXPECT_EQ(chart.chordSpan(2), (ChordChart::Span{2.0, 4.0}));
    EXPECT_EQ(chart.chordSpan(3), (ChordChart::Span{3.0, 4.0})) << "from the given beat on";
    EXPECT_EQ(chart.chordSpan(5), (ChordChart::Span{5.0, 6.0})) << "to the end";

    const ChordChart unfixed(analysis, {});
    // The first beat counts as a change although no chord precedes it.
    EXPECT_EQ(changesOf(unfixed), (std::vector<bool>{true, false, false, false, false, false}));
    EXPECT_EQ(unfixed.chordSpan(1), (ChordChart::Span{1.0, 6.0}));
    EXPECT_NE(unfixed, chart);
    EXPECT_EQ(ChordChart(analysis, fixes), chart);
}

TEST(ChordChart, KeyWeighsEachChordByItsBeatsDuration) {
    // Long A minor and E major beats against short C and G: the durations decide, not the count.
    const auto analysis = analysisOf({0.0, 0.25, 0.5, 0.75, 1.0, 5.0}, {},
                                     {{0.0, 1.0, "C:maj"}, {1.0, 5.0, "A:min"}, {5.0, 9.0, "E:maj"}});
    const ChordChart chart(analysis, {});
    // The mean gap is 5.0 / 5 = 1.0, so the last beat lasts 1 s even though its segment runs to
    // 9.0.
    EXPECT_EQ(chart.end, 6.0);
    const std::vector<std::pair<ChordLabel, double>> weighted = {
        {label("C:maj"), 0.25}, {label("C:maj"), 0.25}, {label("C:maj"), 0.25},
        {label("C:maj"), 0.25}, {label("A:min"), 4.0},  {label("E:maj"), 1.0}};
    EXPECT_EQ(chart.key, Key::detect(weighted));
    // C major gets 4 · 0.25 = 1 s, A minor 4 s and E major 1 s, and the result is A minor.
    EXPECT_EQ(chart.key, Key(9, true));
}

TEST(ChordChart, BeatIndexReachesBackFiftyMilliseconds) {
    const ChordChart chart(analysisOf({1.0, 1.5, 2.0}, {}, {}), {});
    struct Case {
        double time;
        std::optional<int> beat;
    };
    // The answer is the last beat at or before time + 0.05. So 0.96 reaches 1.01 and finds beat 0,
    // while 0.94 reaches only 0.99 and finds none. There is no upper limit: 100.0 still gives the
    // last beat.
    const Case cases[] = {
        {0.96, 0}, {0.94, std::nullopt}, {-5.0, std::nullopt}, {1.0, 0}, {1.44, 0},
        {1.46, 1}, {1.5, 1},  {1.99, 2},          {100.0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(chart.beatIndex(c.time), c.beat);
        // The static form over a span of beats must agree with the member.
        EXPECT_EQ(ChordChart::beatIndex(chart.beats, c.time), c.beat);
    }
    EXPECT_EQ(ChordChart::beatIndex(std::span<const ChordChart::Beat>{}, 1.0), std::nullopt);
    EXPECT_EQ(ChordChart(analysisOf({}, {}, {}), {}).beatIndex(0.0), std::nullopt);
}

TEST(ChordChart, BeatPositionCountsTimeInBeats) {
    const ChordChart chart(analysisOf({1.0, 1.5, 2.0, 3.0}, {}, {}), {});  // end 3.6667
    const ChordChart single(analysisOf({2.0}, {}, {}), {});                 // end 2.5
    ChordChart close = chart;
    // Writing to the copy's beats recomputes nothing else, so its end stays that of the original
    // chart.
    close.beats[1].time = 1.01;  // first gap shorter than 0.05 s
    ChordChart shortEnd = chart;
    shortEnd.end = 2.9;  // before the last beat: it lasts the shortest length, 0.05 s
    struct Case {
        const char* name;
        // A reference avoids copying the charts. The temporary ChordChart() in the first case
        // lives as long as the array, because brace initialization of an aggregate extends it.
        const ChordChart& chart;
        double time;
        double position;
    };
    // The position is the beat index plus the elapsed share of that beat, with lengths held to at
    // least 0.05 s. At 2.5 the beat from 2.0 to 3.0 is half over, giving 2.5. At 1.45 beat 1 is
    // already chosen but has not begun, so its share is held at 0. Before the first beat the count
    // goes negative: (0.0 − 1.0) / 0.5 = −2.
    const Case cases[] = {
        {"no beats", ChordChart(), 3.0, 0},
        {"before the first beat: its length", chart, 0.0, -2.0},
        {"just before the first beat, within its reach", chart, 0.97, -0.06},
        {"one beat: half a second", single, 1.0, -2.0},
        {"first gap under 0.05 s", close, 0.9, -2.0},
        {"at the first beat", chart, 1.0, 0.0},
        {"half way", chart, 1.25, 0.5},
        {"0.05 s early counts as the next beat", chart, 1.45, 1.0},
        {"a longer beat", chart, 2.5, 2.5},
        {"last beat runs to the end", chart, 3.0 + (3.0 - 1.0) / 3 / 2, 3.5},
        {"after the end the last beat is full", chart, 100.0, 4.0},
        {"an end before the last beat", shortEnd, 3.02, 3.4},
        {"an end before the last beat, later", shortEnd, 3.2, 4.0},
        {"one beat after its time", single, 2.25, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.chart.beatPosition(c.time), c.position, 1e-9);
    }
    EXPECT_TRUE(std::isnan(chart.beatPosition(std::nan(""))));
    EXPECT_EQ(chart.beatPosition(-std::numeric_limits<double>::infinity()), -std::numeric_limits<double>::infinity());
    // Positive infinity is capped at the number of beats, while NaN and negative infinity pass
    // through.
    EXPECT_EQ(chart.beatPosition(std::numeric_limits<double>::infinity()), 4.0);
}
