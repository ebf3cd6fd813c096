// The chord sheet's rules without a screen: the three positions from the clock, what each row shows,
// the looks that follow the positions, the actions, when to scroll, and the flow rows.

#include <limits>
#include <ostream>
#include <string>

#include <QSignalSpy>
#include <QVariantList>
#include <gtest/gtest.h>

#include "app/words/ChordSheetModel.h"
#include "app/words/FlowRows.h"
#include "tests/app/words/SheetBuilder.h"

using namespace harmolade;
using namespace harmolade::test;

namespace harmolade {
// Lets GoogleTest show an absent position as "none"; the function is found through the namespace
// of its argument.
void PrintTo(const ChordSheetPositions& p, std::ostream* out) {
    const auto text = [](std::optional<int> v) { return v ? std::to_string(*v) : std::string("none"); };
    *out << "{line " << text(p.line) << ", word " << text(p.word) << ", chord " << text(p.chord) << "}";
}
}  // namespace harmolade

namespace {

// Works out the chord starts afresh on each call, so a test may change the chart's beats in
// between and still get matching starts.
ChordSheetPositions at(const ChordSheet& sheet, const ChordChart& chart, double time) {
    return chordSheetPositions(sheet, chart, chordStarts(chart), time);
}

struct Scroll {
    int line;
    bool animated;
    bool operator==(const Scroll&) const = default;
};

std::vector<Scroll> scrolls(const QSignalSpy& spy) {
    std::vector<Scroll> list;
    for (const auto& arguments : spy) list.push_back({arguments[0].toInt(), arguments[1].toBool()});
    return list;
}

}  // namespace

TEST(ChordSheetPositions, FollowTheClock) {
    const ChordSheet sheet = smallSheet();
    ChordChart chart = smallChart();
    struct Case {
        double time;
        std::optional<int> line, word, chord;
        const char* why;
    };
    // Times around a switch lie 0.01 s to either side of it, which keeps rounding out of the
    // result. "world" starts at 3.5 s: 3.44 + 0.05 is 3.49, still "hello", and 3.46 + 0.05 is
    // 3.51, already "world".
    const Case cases[] = {
        {0.5, std::nullopt, std::nullopt, std::nullopt, "before everything"},
        {0.94, std::nullopt, std::nullopt, std::nullopt, "more than 0.05 s before the first line and beat"},
        {0.96, 0, std::nullopt, 0, "within 0.05 s of the first line's start"},
        {2.96, 1, 0, 4, "a line and a word become current 0.05 s early"},
        {3.44, 1, 0, 4, "between two words the first stays"},
        {3.46, 1, 1, 4, "until 0.05 s before the next"},
                {4.89, 1, 1, 4, "the word keeps its colour until 1 s after its end"},
        {4.91, 1, std::nullopt, 4, "then loses it; the line stays current"},
        {5.7, 1, std::nullopt, 8, "a held chord is marked on the beat it began"},
        {6.2, 2, 2, 10, "the last line"},
        {60, 2, std::nullopt, 12, "long after the end the last line and beat stay"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(at(sheet, chart, c.time), (ChordSheetPositions{c.line, c.word, c.chord})) << c.time;
    }

    // A first chord change after the current beat: the chord counts from beat 0, which a piece marks.
    for (auto& beat : chart.beats) beat.changes = false;
    // The one change is now on beat 6. At 3.2 s it has not been reached, so the start falls back
    // to beat 0; at 5.0 s it has.
    chart.beats[6].changes = true;
    const ChordSheetPositions early = at(sheet, chart, 3.2);
    EXPECT_EQ(early.chord, 0);
    EXPECT_TRUE(isCurrentChord(1, 0, ChordSheetPositions{1, std::nullopt, 0}));
    EXPECT_EQ(at(sheet, chart, 5.0).chord, 6);

    EXPECT_EQ(at(ChordSheet(), ChordChart(), 3.0), ChordSheetPositions{}) << "an empty sheet and chart";
}

TEST(ChordSheetRows, ShowWordsChordsAndLabels) {
    const ChordSheet sheet = smallSheet();
    const Key key = Key::cMajor();

    const SheetRow words = chordSheetRow(sheet, 1, key, false);
    // In a row of words the chords are read out in brackets, in the order of the pieces and before
    // the word they share a piece with.
    EXPECT_EQ(words.accessibleLabel, QStringLiteral("(Am) hello world (G/B)"));
    ASSERT_EQ(words.pieces.size(), 3u);
    EXPECT_EQ(words.pieces[0].chord.root, QStringLiteral("Am"));
    EXPECT_TRUE(words.pieces[0].semibold);
    EXPECT_FALSE(words.pieces[0].dim);
    // The limit for an unsure word lies above 0.1 and not above 0.2, as the two words show.
    EXPECT_TRUE(words.pieces[0].unsure) << "confidence 0.1";
    EXPECT_FALSE(words.pieces[1].unsure) << "confidence 0.2";
    EXPECT_FALSE(words.pieces[1].hasChord);
    EXPECT_EQ(words.pieces[2].word, -1) << "a chord piece has no word";
    EXPECT_EQ(words.pieces[2].chord.bass, QStringLiteral("B"));

    const SheetRow simple = chordSheetRow(sheet, 1, key, true);
    EXPECT_EQ(simple.accessibleLabel, QStringLiteral("(Am) hello world (G)"));
    EXPECT_EQ(simple.pieces[2].chord.fullName(), QStringLiteral("G")) << "simple names leave out the bass";

    const SheetRow intro = chordSheetRow(sheet, 0, key, false);
    EXPECT_EQ(intro.title, QStringLiteral("Intro"));
    EXPECT_EQ(intro.accessibleLabel, QStringLiteral("Intro: C"));

    ChordSheet bars = sheet;
    bars.lines[0].bars = {{chordPiece("C:maj", 0, 1.0)},
                          {chordPiece("G:maj", 1, 1.5), chordPiece("A:min", 2, 1.75)},
                          {ChordSheet::Piece{}}};
    bars.lines[0].kind = ChordSheet::Line::Kind::outro;
    // Bars are joined with "; " and the chords within a bar with ", ". The third bar has no chord,
    // so nothing follows its separator.
    EXPECT_EQ(chordSheetRow(bars, 0, key, false).accessibleLabel, QStringLiteral("Outro: C; G, Am; "))
        << "pieces without a chord are skipped";

    const SheetRow carried = chordSheetRow(sheet, 2, key, false);
    EXPECT_EQ(carried.pieces[0].text, QStringLiteral("<b>x</b>")) << "words are text, never markup";
    EXPECT_FALSE(carried.pieces[0].semibold) << "a continuing chord is regular";
    EXPECT_TRUE(carried.pieces[0].dim);
    EXPECT_FALSE(carried.pieces[0].unsure) << "no confidence: a fixed word";

    // A piece pointing past the words shows no word rather than failing.
    ChordSheet broken = sheet;
    // hasWord has to come out false for this index, as looking it up would read past the end of
    // the words.
    broken.lines[1].pieces[1].word = 7;
    EXPECT_FALSE(chordSheetRow(broken, 1, key, false).pieces[1].hasWord());

    // Gaps: none above the first row, the block gap above a new block, else 2.
    const ChordSheetSizes sizes = ChordSheetSizes::at(2);
    // At scale 2 the word size of 18 becomes 36, and a chord is 0.9 of that, 32.4. The block gap
    // is 1.2 word sizes, 43.2, whereas the small gap is still 2 at this scale.
    EXPECT_DOUBLE_EQ(sizes.word, 36);
    EXPECT_DOUBLE_EQ(sizes.chord, 32.4);
    EXPECT_DOUBLE_EQ(sizes.chordRow, 32.4 * 1.4);
    EXPECT_DOUBLE_EQ(intro.gapAbove(sizes), 0);
    EXPECT_DOUBLE_EQ(words.gapAbove(sizes), 36 * 1.2);
    ChordSheet joined = sheet;
    joined.lines[1].startsBlock = false;
    EXPECT_DOUBLE_EQ(chordSheetRow(joined, 1, key, false).gapAbove(sizes), 2);
}

TEST(ChordSheetRows, ColoursFollowThePositions) {
    const ChordSheetPositions playing{1, 0, 4};
    // Struck chord: mark at rest, onMark when current. Continuing or no chord: muted at rest.
    EXPECT_EQ(chordColor(false, isCurrentChord(1, 4, playing)), SheetColor::onMark);
    EXPECT_EQ(chordColor(false, isCurrentChord(2, 4, playing)), SheetColor::mark) << "only on the current line";
    EXPECT_EQ(chordColor(true, isCurrentChord(1, 8, playing)), SheetColor::muted);
    EXPECT_EQ(chordColor(true, isCurrentChord(1, 4, playing)), SheetColor::onMark) << "continuing and current";
    // −1 stands for a piece without a beat and must not match an absent position; the same goes
    // for word −1 below.
    EXPECT_FALSE(isCurrentChord(1, -1, ChordSheetPositions{1, 0, std::nullopt})) << "no beat, no chord";
    EXPECT_EQ(wordColor(0, playing), SheetColor::mark);
    EXPECT_EQ(wordColor(1, playing), SheetColor::ink);
    EXPECT_EQ(wordColor(-1, ChordSheetPositions{}), SheetColor::ink);
    EXPECT_EQ(colorName(SheetColor::onMark), QStringLiteral("onMark"));
}

TEST(ChordSheetModel, ChangesOnlyWithAPosition) {
    PlaybackClock clock;
    ChordSheetModel model;
    model.setSheet(longSheet(10));
    model.setChart(longChart(10));
    model.setClock(&clock);
    QSignalSpy lines(&model, &ChordSheetModel::currentLineChanged);
    QSignalSpy words(&model, &ChordSheetModel::currentWordChanged);
    QSignalSpy chords(&model, &ChordSheetModel::currentChordChanged);
    QSignalSpy data(&model, &QAbstractItemModel::dataChanged);
    for (int tick = 1; tick <= 60 * 30; ++tick) clock.setTime(tick / 60.0);
    EXPECT_EQ(lines.count(), 10);
    EXPECT_EQ(words.count(), 20) << "each word in turn, with no gap between them";
    EXPECT_EQ(chords.count(), 14) << "a new chord at every bar line after the first";
    // The positions travel through their own signals, so 1800 ticks leave the row data alone; a
    // dataChanged for them would refresh rows all through playback.
    EXPECT_EQ(data.count(), 0) << "rows are never rebuilt for a position";

    // Simple names and the text scale both alter what a row shows, so each change sends one
    // dataChanged.
    model.setSimple(false);
    EXPECT_EQ(data.count(), 1);
    model.setPlaying(true);
    EXPECT_EQ(data.count(), 1) << "playing changes no row";
    model.setTextScale(1.5);
    EXPECT_EQ(data.count(), 2);
    EXPECT_DOUBLE_EQ(model.wordSize(), 27);
}

TEST(ChordSheetModel, RowsForQmlAndKeptPlaceOnANewSheet) {
    ChordSheetModel model;
    model.setSheet(smallSheet());
    model.setChart(smallChart());
    ASSERT_EQ(model.rowCount(), 3);
    const QVariantMap words = model.data(model.index(1), ChordSheetModel::RowRole).toMap();
    EXPECT_EQ(words[QStringLiteral("kind")], QStringLiteral("words"));
    const QVariantList pieces = words[QStringLiteral("pieces")].toList();
    ASSERT_EQ(pieces.size(), 3);
    EXPECT_EQ(pieces[0].toMap()[QStringLiteral("beat")], 4);
    EXPECT_EQ(pieces[0].toMap()[QStringLiteral("unsure")], true);
    const QVariantMap intro = model.data(model.index(0), ChordSheetModel::RowRole).toMap();
    EXPECT_EQ(intro[QStringLiteral("kind")], QStringLiteral("intro"));
    EXPECT_EQ(intro[QStringLiteral("bars")].toList().size(), 1);
    // Row 5 does not exist, so the index is invalid and data() answers with an invalid QVariant.
    EXPECT_FALSE(model.data(model.index(5), ChordSheetModel::RowRole).isValid());
    EXPECT_EQ(model.hint(), QStringLiteral("Double-click to play from here."));

    // A fixed word gives a new sheet of as many lines: the rows are refilled, not reset.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy data(&model, &QAbstractItemModel::dataChanged);
    ChordSheet fixed = smallSheet();
    fixed.words[1].text = "word";
    // Three lines replace three, so one dataChanged is enough. A reset would make a list view
    // rebuild itself and lose its scroll position.
    model.setSheet(fixed);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(data.count(), 1);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // Going from three lines to none takes the rows out in a single signal.
    model.setSheet(ChordSheet());
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(model.rowCount(), 0) << "an empty sheet draws nothing";
}

TEST(ChordSheetModel, ClicksAndHolds) {
    ChordSheetModel model;
    model.setSheet(smallSheet());
    model.setChart(smallChart());
    QSignalSpy seek(&model, &ChordSheetModel::seek);
    QSignalSpy fixWord(&model, &ChordSheetModel::fixWord);
    QSignalSpy fixChord(&model, &ChordSheetModel::fixChord);

    // The arguments are line, bar and piece, with bar −1 for a line of words. A word seeks to its
    // own start (3.5 s), a chord piece to its own time (5.0 s), and activating a line to that
    // line's start.
    model.click(1, -1, 1);  // "world"
    model.click(1, -1, 2);  // the G/B chord piece
    model.click(0, 0, 0);   // the intro's C
    model.activate(2);      // the last line's default action
    ASSERT_EQ(seek.count(), 4);
    EXPECT_DOUBLE_EQ(seek[0][0].toDouble(), 3.5);
    EXPECT_DOUBLE_EQ(seek[1][0].toDouble(), 5.0);
    EXPECT_DOUBLE_EQ(seek[2][0].toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(seek[3][0].toDouble(), 6.0);

    model.holdWord(1, 0);
    model.holdWord(1, 2);      // a chord piece has no word
    model.holdChord(1, -1, 0);
    model.holdChord(2, -1, 0);  // a chord without a beat: nothing
    model.holdChord(1, -1, 1);  // a word without a chord: nothing
    model.holdChord(0, 0, 0);
    EXPECT_EQ(fixWord.count(), 1);
    EXPECT_EQ(fixWord[0][0].toInt(), 0);
    ASSERT_EQ(fixChord.count(), 2);
    EXPECT_EQ(fixChord[0][0].toInt(), 4);
    EXPECT_EQ(fixChord[1][0].toInt(), 0);

    // Out of range: nothing.
    model.click(9, -1, 0);
    // A line of words has no bars, so bar 3 is out of range although the line itself exists.
    model.click(1, 3, 0);
    model.holdWord(-1, 0);
    model.activate(3);
    EXPECT_EQ(seek.count(), 4);
    EXPECT_EQ(fixWord.count(), 1);
}

TEST(ChordSheetModel, ScrollsAtFirstShowThenOnlyWhilePlaying) {
    PlaybackClock clock;
    clock.setTime(30.1);  // line 10
    ChordSheetModel model;
    QSignalSpy spy(&model, &ChordSheetModel::scrollRequested);
    model.setSheet(longSheet(40));
    model.setChart(longChart(40));
    model.setClock(&clock);
    EXPECT_TRUE(spy.isEmpty()) << "not before the properties handed over together are set";
    // The first scroll is queued until the event loop runs; without this call the spy would still
    // be empty below.
    QCoreApplication::processEvents();
    EXPECT_EQ(scrolls(spy), (std::vector<Scroll>{{9, false}})) << "at once, one line above";

    clock.setTime(32.1);
    EXPECT_EQ(model.currentLine(), 11) << "paused: shaded";
    EXPECT_EQ(spy.count(), 1) << "but not scrolled to";
    model.setPlaying(true);
    clock.setTime(32.5);
    EXPECT_EQ(spy.count(), 1) << "starting playback scrolls only at the next line change";
    clock.setTime(34.1);
    clock.setTime(34.2);
    model.setReduceMotion(true);
    clock.setTime(36.1);
    clock.setTime(0);  // before the first line: nothing to scroll to
    clock.setTime(10.0);
    EXPECT_EQ(scrolls(spy), (std::vector<Scroll>{{9, false}, {11, true}, {12, false}, {0, false}}));
}

TEST(ChordSheetModel, NoScrollAtFirstShowBeforeTheFirstLine) {
    ChordSheetModel model;
    QSignalSpy spy(&model, &ChordSheetModel::scrollRequested);
    model.setSheet(longSheet(5));
    model.setChart(longChart(5));
    // Gives a queued first scroll its chance to run, so the empty spy means that no scroll was
    // asked for and not that one is still waiting. With no clock set there is no current line.
    QCoreApplication::processEvents();
    EXPECT_TRUE(spy.isEmpty());
    EXPECT_EQ(model.currentLine(), -1);
}

TEST(FlowRows, WrapAndMeasure) {
    using Sizes = std::vector<QSizeF>;
    // Widths alone tell both how the items were shared out among the rows and whether one was cut
    // to the limit.
    const auto widths = [](const FlowRow& row) {
        std::vector<double> list;
        for (const auto& item : row.items) list.push_back(item.size.width());
        return list;
    };

    // Three rows of what fits in 100: rows step by the tallest item plus the spacing.
    const auto rows = flowRows(Sizes{{40, 10}, {50, 20}, {30, 10}, {90, 15}, {10, 5}}, 100, 6);
    // 40 + 50 is 90 and 30 more would make 120, so the third item starts a row; 90 + 10 is exactly
    // 100 and stays together. Row tops are 0, 20 + 6 = 26 and 26 + 10 + 6 = 42. Items in a row
    // touch: the spacing of 6 goes between rows, with none after the last, hence the height of 57.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(widths(rows[0]), (std::vector<double>{40, 50}));
    EXPECT_EQ(widths(rows[1]), (std::vector<double>{30}));
    EXPECT_EQ(widths(rows[2]), (std::vector<double>{90, 10}));
    EXPECT_DOUBLE_EQ(rows[1].y, 26);
    EXPECT_DOUBLE_EQ(rows[2].y, 26 + 10 + 6);
    EXPECT_DOUBLE_EQ(rows[0].items[1].x, 40);
    EXPECT_EQ(flowSize(rows, 100), QSizeF(100, 42 + 15));

    // The first item never wraps; an item wider than the limit is exactly as wide and alone in its row.
    const auto wide = flowRows(Sizes{{250, 10}, {10, 10}, {300, 12}, {10, 10}}, 100, 6);
    // Widths over 100 are cut to 100 and fill a row, so the 10 after each of them has to wrap.
    // Heights are kept, 12 for the third item.
    ASSERT_EQ(wide.size(), 4u);
    EXPECT_EQ(widths(wide[0]), (std::vector<double>{100}));
    EXPECT_EQ(widths(wide[1]), (std::vector<double>{10}));
    EXPECT_EQ(widths(wide[2]), (std::vector<double>{100}));
    EXPECT_EQ(widths(wide[3]), (std::vector<double>{10}));
    EXPECT_DOUBLE_EQ(wide[2].items[0].size.height(), 12);

    // Exactly filling the width still fits; zero-width items never wrap.
    EXPECT_EQ(flowRows(Sizes{{50, 1}, {50, 1}, {0, 1}}, 100, 6).size(), 1u);

    // Without a proposed width: one row, as wide as the widest row.
    const auto free = flowRows(Sizes{{40, 10}, {50, 20}}, std::nullopt, 6);
    // Without a limit nothing wraps, so 40 + 50 gives the width of 90 and the taller item the
    // height of 20.
    ASSERT_EQ(free.size(), 1u);
    EXPECT_EQ(flowSize(free, std::nullopt), QSizeF(90, 20));
    EXPECT_EQ(flowSize(rows, std::nullopt), QSizeF(100, 57)) << "the widest of several rows";

    // Nothing to place: one empty row, no size.
    const auto none = flowRows({}, 100, 6);
    // The one row is there even without items, so a caller may read the first row without checking
    // for an empty list.
    ASSERT_EQ(none.size(), 1u);
    EXPECT_TRUE(none[0].items.empty());
    EXPECT_EQ(flowSize(none, std::nullopt), QSizeF(0, 0));
}
