#include "core/words/ChordSheet.h"

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace harmolade;

namespace {

using Word = SongWords::Word;
using Piece = ChordSheet::Piece;
using Line = ChordSheet::Line;
using Kind = ChordSheet::Line::Kind;

ChordLabel chordLabel(const std::string& text) { return *ChordLabel::fromHarte(text); }

// A chart of half-second beats from 0, `perBar` beats to a bar, one chord label per beat; a beat
// changes where its chord differs from the one before. The chart ends half a beat after the last.
ChordChart chartOf(const std::vector<std::string>& chords, int perBar = 4) {
    ChordChart chart;
    for (int k = 0; k < static_cast<int>(chords.size()); ++k) {
        const ChordLabel chord = chordLabel(chords[static_cast<std::size_t>(k)]);
        const bool changes = k == 0 || chord != chart.beats.back().chord;
        chart.beats.push_back({0.5 * k, k / perBar, k % perBar + 1, chord, changes});
        if (k % perBar == 0) chart.bars.push_back({k, k});
        chart.bars.back().end = k + 1;
    }
    chart.end = 0.5 * static_cast<double>(chords.size());
    return chart;
}

std::vector<std::string> repeated(const std::string& chord, int count) { return std::vector<std::string>(count, chord); }

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

Word sungWord(std::string text, double start, double end, bool phraseStart = false) {
    return Word{std::move(text), start, end, 0.9, phraseStart, std::nullopt};
}

Piece wordPiece(const std::string& text, int index, double time) {
    return Piece{text, index, std::nullopt, std::nullopt, false, time};
}

Piece withChord(Piece piece, const std::string& chord, int beat, bool continuing = false) {
    piece.chord = chordLabel(chord);
    piece.beat = beat;
    piece.continuing = continuing;
    return piece;
}

Piece chordPiece(const std::string& chord, int beat, double time, bool continuing = false) {
    return Piece{"", std::nullopt, chordLabel(chord), beat, continuing, time};
}

// The word indices of each words line.
std::vector<std::vector<int>> wordLines(const ChordSheet& sheet) {
    std::vector<std::vector<int>> lines;
    for (const Line& line : sheet.lines) {
        if (line.kind != Kind::words) continue;
        lines.emplace_back();
        for (const Piece& piece : line.pieces)
            if (piece.word) lines.back().push_back(*piece.word);
    }
    return lines;
}

}  // namespace

TEST(ChordSheet, WithoutWordsTheSongIsOneIntroTrimmedToItsChords) {
    // Bars: silence, C, C then G, silence inside, G, silence at the end.
    const ChordChart chart = chartOf(joined({repeated("N", 4), repeated("C:maj", 6), repeated("G:maj", 2),
                                             repeated("N", 4), repeated("G:maj", 4), repeated("N", 4)}));
    const ChordSheet sheet(chart, {});
    ASSERT_EQ(sheet.lines.size(), 1U);
    const Line& intro = sheet.lines[0];
    EXPECT_EQ(intro.kind, Kind::intro);
    EXPECT_FALSE(intro.startsBlock);
    EXPECT_EQ(intro.start, 2.0);
    EXPECT_EQ(intro.end, 10.0);
    EXPECT_TRUE(intro.pieces.empty());
    const std::vector<std::vector<Piece>> bars = {
        {chordPiece("C:maj", 4, 2.0)},
        {chordPiece("C:maj", 4, 4.0, true), chordPiece("G:maj", 10, 5.0)},  // C carries over into bar 2
        {chordPiece("N", 12, 6.0)},  // a bar without a chord inside the line stays
        {chordPiece("G:maj", 16, 8.0)},
    };
    EXPECT_EQ(intro.bars, bars);
    EXPECT_TRUE(sheet.words.empty());
}

TEST(ChordSheet, NoChordAndNoWordsGiveNoLines) {
    EXPECT_TRUE(ChordSheet(chartOf(repeated("N", 12)), {}).lines.empty());
    EXPECT_TRUE(ChordSheet(ChordChart(), {}).lines.empty());
    EXPECT_EQ(ChordSheet(ChordChart(), {}), ChordSheet());
}

TEST(ChordSheet, EmptyChartSplitsPhrasesLongerThanTwoBarsAndAQuarter) {
    // Without beats: beat 0.5 s, four to a bar, so a phrase over 2 × 2.0 + 0.25 = 4.25 s is split.
    struct Case {
        const char* name;
        std::vector<Word> words;
        std::vector<std::vector<int>> lines;
    };
    const Case cases[] = {
        {"exactly 4.25 s stays whole", {sungWord("a", 0, 2.0), sungWord("b", 2.125, 4.25)}, {{0, 1}}},
        {"4.375 s is split", {sungWord("a", 0, 2.0), sungWord("b", 2.125, 4.375)}, {{0}, {1}}},
        // Six words over 4.6 s: the middle split wins on centrality.
        {"six words split in the middle",
         {sungWord("a", 0, 0.6), sungWord("b", 0.8, 1.4), sungWord("c", 1.6, 2.2), sungWord("d", 2.4, 3.0), sungWord("e", 3.2, 3.8),
          sungWord("f", 4.0, 4.6)},
         {{0, 1, 2}, {3, 4, 5}}},
        {"a comma moves the split",
         {sungWord("a", 0, 0.6), sungWord("b,", 0.8, 1.4), sungWord("c", 1.6, 2.2), sungWord("d", 2.4, 3.0), sungWord("e", 3.2, 3.8),
          sungWord("f", 4.0, 4.6)},
         {{0, 1}, {2, 3, 4, 5}}},
        // Three words: both positions are candidates.
        {"three words split at 1", {sungWord("a", 0, 1.5), sungWord("b", 1.6, 3.0), sungWord("c", 3.1, 4.5)}, {{0}, {1, 2}}},
        {"three words split at 2", {sungWord("a", 0, 1.5), sungWord("b.", 1.6, 3.0), sungWord("c", 3.1, 4.5)}, {{0, 1}, {2}}},
        // Four or more: a split after the first word is never a candidate, whatever it scores.
        {"four words keep two a side",
         {sungWord("a,", 0, 1.0), sungWord("b", 1.1, 1.5), sungWord("c", 1.6, 2.0), sungWord("d", 2.1, 4.5)}, {{0, 1}, {2, 3}}},
        // Five: only positions 2 and 3, though the punctuation after words 0 and 3 would pull.
        {"five words keep two a side",
         {sungWord("a,", 0, 1.0), sungWord("b", 1.1, 1.5), sungWord("c", 1.6, 2.0), sungWord("d!", 2.1, 2.5), sungWord("e", 2.6, 4.6)},
         {{0, 1, 2}, {3, 4}}},
        // A long phrase is split again and again, each part keeping its order.
        {"split twice",
         {sungWord("a", 0, 1.9), sungWord("b", 2.0, 3.9), sungWord("c", 4.0, 5.9), sungWord("d", 6.0, 7.9), sungWord("e", 8.0, 9.9)},
         {{0, 1}, {2}, {3, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChordSheet sheet(ChordChart(), c.words);
        EXPECT_EQ(wordLines(sheet), c.lines);
        for (const Line& line : sheet.lines) {
            EXPECT_EQ(line.kind, Kind::words);
            for (const Piece& piece : line.pieces) EXPECT_FALSE(piece.chord);
        }
    }
}

TEST(ChordSheet, PhrasesOpenAtLongGapsAndAtResultStarts) {
    // A beat of 0.5 s: a gap of 0.7 s opens a phrase; a result start opens one after 0.25 s or a
    // sentence end.
    const std::vector<Word> words = {
        sungWord("a", 0, 0.5),      sungWord("b", 1.19, 1.5),       // gap 0.69: same phrase
        sungWord("c", 2.2, 2.5),                                // gap 0.7: new phrase
        sungWord("d", 2.7, 3.0, true),                          // result start after 0.2: same phrase
        sungWord("e.", 3.25, 3.5, true), sungWord("f", 3.5, 3.8, true),  // after 0.25; after a full stop
        sungWord("g", 3.8, 4.0, false),
    };
    const ChordSheet sheet(chartOf(repeated("N", 16)), words);
    EXPECT_EQ(wordLines(sheet), (std::vector<std::vector<int>>{{0, 1}, {2, 3}, {4}, {5, 6}}));
}

TEST(ChordSheet, ChordsGoOnTheWordTheyFallOnOrIntoTheirOwnSlot) {
    // C on beats 0-1, G from 1.0 s, Am from 1.5 s: the word "hello" takes G, and Am, close to the
    // same word, becomes a chord piece right after it.
    const ChordChart chart = chartOf(joined({repeated("C:maj", 2), {"G:maj"}, repeated("A:min", 5)}));
    const ChordSheet sheet(chart, {sungWord("there", 2.1, 3.0), sungWord("one", 0.0, 0.4), sungWord("hello", 0.9, 2.0)});
    EXPECT_EQ(sheet.words[0].text, "one");  // sorted by start
    ASSERT_EQ(sheet.lines.size(), 1U);
    const Line& line = sheet.lines[0];
    const std::vector<Piece> pieces = {
        withChord(wordPiece("one", 0, 0.0), "C:maj", 0),
        withChord(wordPiece("hello", 1, 0.9), "G:maj", 2),
        chordPiece("A:min", 3, 1.5),
        wordPiece("there", 2, 2.1),
    };
    EXPECT_EQ(line.pieces, pieces);
    EXPECT_EQ(line.start, 0.0);
    EXPECT_EQ(line.end, 3.0);
    EXPECT_FALSE(line.startsBlock);
    EXPECT_TRUE(line.bars.empty());
}

TEST(ChordSheet, ALineBeginningInsideAHeldChordShowsItOnItsFirstWord) {
    // C from beat 0 to beat 7 (bars 0 and 1), then silence in bar 2; two lines a gap apart.
    const std::vector<Word> words = {sungWord("a", 0.0, 0.4), sungWord("b", 0.5, 0.9), sungWord("c", 2.6, 3.0),
                                     sungWord("d", 3.1, 3.5)};
    const ChordSheet held(chartOf(joined({repeated("C:maj", 8), repeated("N", 4)})), words);
    ASSERT_EQ(held.lines.size(), 2U);
    EXPECT_EQ(held.lines[0].pieces[0], withChord(wordPiece("a", 0, 0.0), "C:maj", 0));
    EXPECT_EQ(held.lines[1].pieces[0], withChord(wordPiece("c", 2, 2.6), "C:maj", 0, true));

    // With no chord sounding there, nothing is added; the change to no chord is placed as any other.
    const ChordSheet silent(chartOf(repeated("N", 12)), words);
    ASSERT_EQ(silent.lines.size(), 2U);
    EXPECT_EQ(silent.lines[0].pieces[0], withChord(wordPiece("a", 0, 0.0), "N", 0));
    EXPECT_EQ(silent.lines[1].pieces[0], wordPiece("c", 2, 2.6));
}

TEST(ChordSheet, APickupAfterAnInstrumentalLeadsIntoTheNextLine) {
    // Bar 0 sung, bars 1 and 2 played, bar 3 sung from 6.9 s; the change to D on bar 3's downbeat
    // (6.0 s) comes before that line's reach (6.65 s) but belongs to it.
    const ChordChart chart = chartOf(joined({repeated("C:maj", 4), repeated("G:maj", 8), repeated("D:maj", 4)}));
    const ChordSheet sheet(chart, {sungWord("a", 0.0, 0.4), sungWord("b", 0.5, 1.6), sungWord("c", 6.9, 7.3), sungWord("d", 7.4, 7.9)});
    ASSERT_EQ(sheet.lines.size(), 3U);
    EXPECT_EQ(sheet.lines[0].kind, Kind::words);
    const Line& instrumental = sheet.lines[1];
    EXPECT_EQ(instrumental.kind, Kind::instrumental);
    EXPECT_TRUE(instrumental.startsBlock);
    EXPECT_EQ(instrumental.start, 2.0);
    EXPECT_EQ(instrumental.end, 6.0);
    EXPECT_EQ(instrumental.bars, (std::vector<std::vector<Piece>>{{chordPiece("G:maj", 4, 2.0)},
                                                                   {chordPiece("G:maj", 4, 4.0, true)}}));
    const Line& next = sheet.lines[2];
    EXPECT_EQ(next.kind, Kind::words);
    EXPECT_TRUE(next.startsBlock);  // after a chord-only line
    EXPECT_EQ(next.pieces, (std::vector<Piece>{chordPiece("D:maj", 12, 6.0), wordPiece("c", 2, 6.9),
                                               wordPiece("d", 3, 7.4)}));
    EXPECT_EQ(next.start, 6.0);
}

TEST(ChordSheet, IntroAndOutroAroundTheWords) {
    const ChordChart chart = chartOf(repeated("E:min", 16));
    const ChordSheet sheet(chart, {sungWord("a", 2.5, 3.0), sungWord("b", 3.1, 5.0)});
    ASSERT_EQ(sheet.lines.size(), 3U);
    EXPECT_EQ(sheet.lines[0].kind, Kind::intro);
    EXPECT_FALSE(sheet.lines[0].startsBlock);  // the first line never starts a block
    EXPECT_EQ(sheet.lines[1].kind, Kind::words);
    EXPECT_TRUE(sheet.lines[1].startsBlock);
    // The line starts inside the held E minor, struck on beat 0.
    EXPECT_EQ(sheet.lines[1].pieces[0], withChord(wordPiece("a", 0, 2.5), "E:min", 0, true));
    EXPECT_EQ(sheet.lines[2].kind, Kind::outro);
    EXPECT_EQ(sheet.lines[2].start, 6.0);
    EXPECT_EQ(sheet.lines[2].end, 8.0);
}

TEST(ChordSheet, AGapOfMostOfABarStartsABlock) {
    // Bar length 2.0 s: a line 1.875 s after the one before starts a block, 1.75 s after does not.
    const ChordSheet sheet(ChordChart(), {sungWord("a", 0, 0.25), sungWord("b", 2.125, 2.5), sungWord("c", 4.25, 4.5)});
    ASSERT_EQ(sheet.lines.size(), 3U);
    EXPECT_FALSE(sheet.lines[0].startsBlock);
    EXPECT_TRUE(sheet.lines[1].startsBlock);
    EXPECT_FALSE(sheet.lines[2].startsBlock);
}

TEST(ChordSheet, BeatAndBarLength) {
    // Beat gaps 0.4, 0.4, 1.0, 1.0: the upper middle gap is 1.0, so the long-gap threshold is
    // 1.25 s and a gap of 1.2 s keeps a phrase together; with a tight beat it would not.
    ChordChart chart = chartOf(repeated("C:maj", 5));
    const double times[] = {0, 0.4, 0.8, 1.8, 2.8};
    for (int k = 0; k < 5; ++k) chart.beats[static_cast<std::size_t>(k)].time = times[k];
    chart.end = 3.8;
    const std::vector<Word> words = {sungWord("a", 10, 10.5), sungWord("b", 11.7, 12)};
    EXPECT_EQ(wordLines(ChordSheet(chart, words)), (std::vector<std::vector<int>>{{0, 1}}));
    EXPECT_EQ(wordLines(ChordSheet(chartOf(repeated("C:maj", 5)), words)), (std::vector<std::vector<int>>{{0}, {1}}));

    // Fewer than two beats: 0.5 s; one bar of one beat makes a bar of 0.5 s, so a phrase stays
    // whole up to 2 × 0.5 + 0.25 s.
    const ChordChart single = chartOf({"C:maj"});
    EXPECT_EQ(wordLines(ChordSheet(single, {sungWord("a", 0, 0.5), sungWord("b", 0.625, 1.25)})),
              (std::vector<std::vector<int>>{{0, 1}}));
    EXPECT_EQ(wordLines(ChordSheet(single, {sungWord("a", 0, 0.5), sungWord("b", 0.625, 1.375)})),
              (std::vector<std::vector<int>>{{0}, {1}}));

    // The most frequent bar length, the shortest on a tie: bars of 2 and 3 beats give 2, so a
    // phrase over 2 × 1.0 + 0.25 s is split.
    const std::vector<Word> phrase = {sungWord("a", 0, 1.0), sungWord("b", 1.1, 2.5)};
    ChordChart mixed = chartOf(repeated("C:maj", 10), 2);
    mixed.bars = {{0, 2}, {2, 5}, {5, 7}, {7, 10}};
    EXPECT_EQ(wordLines(ChordSheet(mixed, phrase)), (std::vector<std::vector<int>>{{0}, {1}}));
}

TEST(ChordSheet, EmptyWordsAreLeftOut) {
    const ChordSheet sheet(ChordChart(), {sungWord("", 0.5, 0.6), sungWord("b", 1, 1.2), sungWord(" ", 0.8, 0.9)});
    ASSERT_EQ(sheet.words.size(), 2U);
    EXPECT_EQ(sheet.words[0].text, " ");  // no trimming
    EXPECT_EQ(wordLines(sheet), (std::vector<std::vector<int>>{{0, 1}}));
}

TEST(ChordSheet, CurrentWordAndLine) {
    const ChordSheet sheet(ChordChart(), {sungWord("a", 1.0, 1.5), sungWord("b", 4.0, 4.5), sungWord("c", 4.75, 5.0)});
    struct Case {
        double time;
        std::optional<int> word;
    };
    const Case words[] = {
        {0.9375, std::nullopt}, {0.96875, 0},  // from 0.05 s before the start
        {2.4375, 0},           {2.5, std::nullopt},  // until 1 s after the end
        {3.96875, 1},          {4.6875, 1},   // the next word takes over only once it is reached
        {4.71875, 2},          {5.96875, 2},  {6.0, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const Case& c : words) EXPECT_EQ(sheet.word(c.time), c.word) << c.time;

    ASSERT_EQ(sheet.lines.size(), 2U);  // a | b c
    const Case lines[] = {{0.9375, std::nullopt}, {0.96875, 0}, {3.9375, 0}, {3.96875, 1}, {100, 1}};
    for (const Case& c : lines) EXPECT_EQ(sheet.line(c.time), c.word) << c.time;
    EXPECT_FALSE(ChordSheet().line(1.0));
    EXPECT_FALSE(ChordSheet().word(1.0));
}

TEST(ChordSheet, MalformedChartsAreBuiltFromTheirValidBars) {
    // Bar 1 reversed and bar 2 past the beats are left out; beat 4 names no bar at all.
    ChordChart chart = chartOf(joined({repeated("C:maj", 4), repeated("G:maj", 4)}));
    chart.bars = {{0, 4}, {6, 5}, {4, 20}, {4, 4}};
    chart.beats[4].bar = 7;
    chart.beats[5].bar = -1;
    const ChordSheet noWords(chart, {});
    ASSERT_EQ(noWords.lines.size(), 1U);
    EXPECT_EQ(noWords.lines[0].bars, (std::vector<std::vector<Piece>>{{chordPiece("C:maj", 0, 0.0)}}));
    EXPECT_EQ(noWords.lines[0].end, 2.0);

    // A change on a beat naming no bar is not placed on a words line.
    const ChordSheet sung(chart, {sungWord("a", 0.0, 0.4), sungWord("b", 0.5, 2.2)});
    ASSERT_EQ(sung.lines.size(), 1U);
    EXPECT_EQ(sung.lines[0].pieces,
              (std::vector<Piece>{withChord(wordPiece("a", 0, 0.0), "C:maj", 0), wordPiece("b", 1, 0.5)}));
}

// Random charts, broken ones among them, and random words: the sheet is always whole and consistent.
TEST(ChordSheet, RandomInputKeepsTheSheetConsistent) {
    std::mt19937 random(20240611);
    const auto uniform = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    const auto integer = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const std::vector<std::string> labels = {"N", "C:maj", "A:min", "G:maj", "F:maj7"};
    const double special[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(), 1e300, -1e300, 0.0};

    for (int round = 0; round < 400; ++round) {
        const bool broken = round % 3 == 0;
        const bool wild = round % 10 == 0;  // non-finite and huge times
        ChordChart chart;
        const int beatCount = integer(0, 60);
        double time = uniform(-1, 3);
        for (int k = 0; k < beatCount; ++k) {
            time += broken && integer(0, 9) == 0 ? uniform(-1, 1) : uniform(0.2, 0.8);
            const ChordLabel chord = chordLabel(labels[static_cast<std::size_t>(integer(0, 4))]);
            const bool changes = k == 0 || chord != chart.beats.back().chord || (broken && integer(0, 5) == 0);
            chart.beats.push_back({wild && integer(0, 6) == 0 ? special[static_cast<std::size_t>(integer(0, 5))] : time, 0, 1, chord, changes});
        }
        for (int k = 0; k < beatCount;) {
            const int length = integer(1, 6);
            chart.bars.push_back({k, std::min(beatCount, k + length)});
            for (int j = k; j < std::min(beatCount, k + length); ++j)
                chart.beats[static_cast<std::size_t>(j)].bar = static_cast<int>(chart.bars.size()) - 1;
            k += length;
        }
        if (broken) {
            for (int n = integer(0, 4); n > 0; --n) chart.bars.push_back({integer(-3, 70), integer(-3, 70)});
            for (auto& b : chart.beats)
                if (integer(0, 7) == 0) b.bar = integer(-5, 80);
            if (!chart.bars.empty() && integer(0, 1)) std::swap(chart.bars.front(), chart.bars.back());
        }
        chart.end = wild ? special[static_cast<std::size_t>(integer(0, 5))] : time + 0.5;

        std::vector<Word> words;
        for (int i = integer(0, 80); i > 0; --i) {
            const double start = wild && integer(0, 9) == 0 ? special[static_cast<std::size_t>(integer(0, 5))] : uniform(-2, time + 4);
            const char* texts[] = {"", "la", "la,", "end.", " ", "why?"};
            words.push_back(sungWord(texts[static_cast<std::size_t>(integer(0, 5))], start, start + uniform(-0.2, 2.5), integer(0, 2) == 0));
        }

        const ChordSheet sheet(chart, words);
        SCOPED_TRACE(round);
        std::vector<int> seen(sheet.words.size(), 0);
        for (std::size_t l = 0; l < sheet.lines.size(); ++l) {
            const Line& line = sheet.lines[l];
            if (l > 0 && !std::isnan(line.start)) {
                EXPECT_FALSE(line.start < sheet.lines[l - 1].start);
            }
            EXPECT_EQ(line.kind == Kind::words, !line.pieces.empty());
            EXPECT_EQ(line.kind == Kind::words, line.bars.empty());
            std::vector<const Piece*> pieces;
            for (const Piece& piece : line.pieces) pieces.push_back(&piece);
            for (const auto& bar : line.bars)
                for (const Piece& piece : bar) pieces.push_back(&piece);
            for (const Piece* piece : pieces) {
                EXPECT_EQ(piece->chord.has_value(), piece->beat.has_value());
                if (piece->beat) {
                    ASSERT_GE(*piece->beat, 0);
                    ASSERT_LT(*piece->beat, beatCount);
                }
                if (piece->word) {
                    ASSERT_GE(*piece->word, 0);
                    ASSERT_LT(*piece->word, static_cast<int>(sheet.words.size()));
                    ++seen[static_cast<std::size_t>(*piece->word)];
                    EXPECT_EQ(piece->text, sheet.words[static_cast<std::size_t>(*piece->word)].text);
                } else {
                    EXPECT_TRUE(piece->chord);
                }
            }
        }
        for (int count : seen) EXPECT_EQ(count, 1);
        for (const Word& w : sheet.words) EXPECT_FALSE(w.text.empty());
        for (double t = -3; t < time + 6; t += 0.37) {
            const auto l = sheet.line(t);
            const auto w = sheet.word(t);
            EXPECT_LT(l.value_or(0), std::max<int>(1, static_cast<int>(sheet.lines.size())));
            EXPECT_LT(w.value_or(0), std::max<int>(1, static_cast<int>(sheet.words.size())));
        }
    }
}
