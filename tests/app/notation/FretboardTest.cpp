// The guitar neck and the note-value glyph: geometry, the string and fret under a point, the click
// rule, clicks and hovers through a window, and drawing whatever the page sends.

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <QImage>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include "app/notation/Fretboard.h"
#include "app/notation/FretboardGeometry.h"
#include "app/notation/NoteValue.h"
#include "app/shell/Theme.h"
#include "tests/app/notation/NoteEditorFixture.h"

namespace harmolade {
namespace {

using Json = json::Json;
using Cell = FretboardGeometry::Cell;
using Tap = Fretboard::Tap;

// ---- geometry ----

TEST(FretboardGeometry, StringLinesSpacingAndNoteRadius) {
    // The lines leave 13 points above and 26 below, so six strings share 170 - 39 = 131 points in
    // 5 gaps of 26.2. String 6 is the top line at 13 and string 1 the bottom one at 13 + 5 × 26.2
    // = 144.
    const FretboardGeometry six(6, 600, 170);
    EXPECT_DOUBLE_EQ(six.spacing(), 26.2);
    EXPECT_DOUBLE_EQ(six.rowY(6), 13);
    EXPECT_DOUBLE_EQ(six.rowY(5), 39.2);
    EXPECT_NEAR(six.rowY(1), 144, 1e-9);
    EXPECT_DOUBLE_EQ(six.noteRadius(), 9);  // 0.48 × 26.2 is above 9
    EXPECT_DOUBLE_EQ(six.centreY(), 78.5);
    EXPECT_DOUBLE_EQ(six.stringThickness(1), 0.8);
    EXPECT_DOUBLE_EQ(six.stringThickness(6), 2.0);

    // Four strings have 3 gaps: 131 / 3 = 43.67. The note radius stays at its cap of 9.
    const FretboardGeometry four(4, 600, 170);
    EXPECT_NEAR(four.spacing(), 43.67, 0.005);
    EXPECT_DOUBLE_EQ(four.noteRadius(), 9);

    const FretboardGeometry seven(7, 600, 100);  // a short neck: notes shrink with the spacing
    // 100 - 39 leaves 61 points for 6 gaps of about 10.2, and 0.48 of that gives a radius near
    // 4.9, under the cap.
    EXPECT_NEAR(seven.noteRadius(), 0.48 * 61 / 6, 1e-9);
}

TEST(FretboardGeometry, FretWiresFollowTheScale) {
    // 72 points of the width are not scale: 58 left of the nut and 14 at the right edge.
    const FretboardGeometry neck(6, 672, 170);  // scale length 600
    EXPECT_DOUBLE_EQ(neck.scaleLength(), 600);
    EXPECT_DOUBLE_EQ(neck.wireX(0), 58);
    EXPECT_NEAR(neck.wireX(24.6), 658, 1e-9);  // the whole scale length, just past the 24th fret
    // Halving the string at fret 12 covers half the scale, 300 points. Dividing by 1 -
    // 2^(-24.6/12), about 0.7585, stretches the wires so that position 24.6 lands on the full 600;
    // wire 12 comes out near 453.5.
    EXPECT_NEAR(neck.wireX(12), 58 + 300 / 0.7585159177687887, 1e-9);
    // Fret 0 has no wire to its left, so open notes get a fixed place 11 points before the nut.
    // Other frets sit midway between their two wires.
    EXPECT_DOUBLE_EQ(neck.fretX(0), 47);
    EXPECT_DOUBLE_EQ(neck.fretX(5), (neck.wireX(4) + neck.wireX(5)) / 2);
    for (int f = 1; f <= 24; ++f) EXPECT_LT(neck.wireX(f - 1), neck.wireX(f));
}

TEST(FretboardGeometry, CellUnderAPoint) {
    const FretboardGeometry neck(6, 600, 170);
    struct Case {
        const char* name;
        double x, y;
        Cell cell;
    };
    // A wire belongs to the fret on its right, so x 58 is fret 1 and 57.9 is still the open
    // string. Points outside the neck clamp to the nearest string and to fret 24. For rows, 1.5
    // gaps below the top line rounds to 2 and gives string 6 - 2 = 4, while a hair less rounds to
    // 1 and gives string 5.
    const std::vector<Case> cases = {
        {"exactly on wire 3", neck.wireX(3), 144, {1, 4}},
        {"just left of the nut", 57.9, 144, {1, 0}},
        {"at the nut's right edge", 58, 144, {1, 1}},
        {"beyond the last wire", neck.wireX(24), 13, {6, 24}},
        {"past the right edge", 5000, 13, {6, 24}},
        {"above the top line", 80, -50, {6, 1}},
        {"below the bottom line", 80, 400, {1, 1}},
        {"the third line from the top", 30, neck.rowY(4), {4, 0}},
        {"half way between lines rounds away from zero", 80, 13 + 26.2 * 1.5, {4, 1}},
        {"just above half way", 80, 13 + 26.2 * 1.5 - 0.01, {5, 1}},
        {"just right of wire 1", neck.wireX(1), 144, {1, 2}},
    };
    for (const Case& c : cases) EXPECT_EQ(neck.cell(c.x, c.y), c.cell) << c.name;

    // A neck too short for its lines still names a string.
    EXPECT_EQ(FretboardGeometry(6, 600, 39).cell(100, 13).string, 6);
    // At height 39 the margins use up all the room and the gap between lines is 0: a point on the
    // shared line names string 6, one below it string 1. At height 10 there is less than no room,
    // and the same point names string 6. In each case the answer stays within 1 to 6.
    EXPECT_EQ(FretboardGeometry(6, 600, 39).cell(100, 50).string, 1);
    EXPECT_EQ(FretboardGeometry(6, 600, 10).cell(100, 50).string, 6);
}

TEST(FretboardGeometry, MarkerNumbersNeedRoom) {
    const auto all = FretboardGeometry(6, 900, 170).numberedMarkers();
    EXPECT_EQ(all, std::vector<bool>(10, true));

    // At 200 points the scale is only 128 long, so the markers crowd together and some numbers
    // have to be left out.
    const FretboardGeometry narrow(6, 200, 170);
    const auto some = narrow.numberedMarkers();
    ASSERT_EQ(some.size(), 10u);
    EXPECT_TRUE(some[0]);  // 3 always
    EXPECT_NE(std::count(some.begin(), some.end(), false), 0);
    // Every written number stands at least 16 points right of the one before.
    double last = -1e9;
    // Distance is measured from the last number written, not from the last marker, so a skipped
    // one does not move the reference. Checking the skipped ones too proves that no number is left
    // out where it would have fitted.
    for (std::size_t i = 0; i < some.size(); ++i) {
        const double x = narrow.fretX(FretboardGeometry::kMarkerFrets[i]);
        if (some[i]) {
            EXPECT_GE(x - last, 16) << i;
            last = x;
        } else {
            EXPECT_LT(x - last, 16) << i;
        }
    }
}

TEST(FretboardGeometry, HoverLabelStaysOnTheNeck) {
    const FretboardGeometry neck(6, 600, 170);
    // Beside the note place, right of it and centred on its line.
    auto at = neck.hoverLabelOrigin({3, 5}, 80, 14);
    EXPECT_DOUBLE_EQ(at.x, neck.fretX(5) + 14);
    EXPECT_DOUBLE_EQ(at.y, neck.rowY(3) - 7);
    // Near the right edge the text ends 6 points before it.
    at = neck.hoverLabelOrigin({3, 24}, 80, 14);
    // The end is held at 594, so an 80-point text starts at 514 even though its note place lies
    // further right.
    EXPECT_DOUBLE_EQ(at.x + 80, 600 - 6);
    // Near the top it starts at 0; near the bottom it ends at the neck's height.
    EXPECT_DOUBLE_EQ(neck.hoverLabelOrigin({6, 5}, 80, 30).y, 0);
    // Centred on string 1 at 144, a 60-point text would run from 114 to 174, so it moves up to
    // start at 110. On string 6 a 30-point text would start at 13 - 15 = -2, which becomes 0.
    EXPECT_DOUBLE_EQ(neck.hoverLabelOrigin({1, 5}, 80, 60).y + 60, 170);
}

// ---- the click rule ----

Caret caretOf(int strings, std::vector<Caret::BeatNote> notes = {}) {
    // A caret on string 1 with every string tuned to 40. The tuning's length matches the string
    // count, also for the 0 and 1 string cases.
    Caret caret;
    caret.strings = strings;
    caret.string = 1;
    caret.beats = 4;
    caret.tuning = std::vector<int>(std::size_t(strings), 40);
    caret.notes = std::move(notes);
    return caret;
}

TEST(FretboardTap, ClicksOnNamesNotesAndEmptyPlaces) {
    const QSizeF size(600, 170);
    const FretboardGeometry neck(6, 600, 170);
    // Each note is string, fret, pitch: one fretted note on string 2 and one open note on string
    // 5.
    const std::optional<Caret> caret = caretOf(6, {{2, 3, 50}, {5, 0, 59}});
    const QPointF still(0, 0);
    struct Case {
        const char* name;
        std::optional<Caret> caret;
        QPointF start, translation;
        Tap tap;
    };
    // The column of names is tested before the notes: x 41.9 on string 5 moves the caret although
    // that string has an open note, while x 47 on the same line hits the note. Drag is judged on
    // each axis alone, with 6 already a drag. So 5.9 both ways is still a click, though the
    // pointer went about 8.3 points, and it counts where it began. With fewer than two strings
    // there is nothing to hit.
    const std::vector<Case> cases = {
        {"the third name from the top", caret, {30, neck.rowY(4)}, still, {Tap::Kind::moveToString, 4, 0}},
        {"a name beside a note's line", caret, {41.9, neck.rowY(5)}, still, {Tap::Kind::moveToString, 5, 0}},
        {"a note of the caret's beat", caret, {neck.fretX(3), neck.rowY(2)}, still, {Tap::Kind::deleteNote, 2, 3}},
        {"an open-string note", caret, {47, neck.rowY(5)}, still, {Tap::Kind::deleteNote, 5, 0}},
        {"an empty place on that string", caret, {neck.fretX(5), neck.rowY(2)}, still, {Tap::Kind::setFret, 2, 5}},
        {"a drag of 6 across", caret, {neck.fretX(5), neck.rowY(2)}, {6, 0}, {}},
        {"a drag of 6 up", caret, {neck.fretX(5), neck.rowY(2)}, {0, -6}, {}},
        {"5.9 both ways is a click at the start", caret, {neck.fretX(5), neck.rowY(2)}, {5.9, -5.9},
         {Tap::Kind::setFret, 2, 5}},
        {"no caret", std::nullopt, {neck.fretX(5), neck.rowY(2)}, still, {}},
        {"a one-string caret", caretOf(1), {100, 100}, still, {}},
        {"a no-string caret", caretOf(0), {30, 100}, still, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Fretboard::tap(c.caret, c.start, c.translation, size), c.tap) << c.name;
}

// ---- the neck in a window ----

class FretboardItemTest : public test::NoteEditorFixture {
protected:
    FretboardItemTest() {
        // Window and item have the size that the geometry member is built for, so places computed
        // from it are valid in both coordinate systems.
        window.resize(600, 170);
        // The window's content item is the parent and owns the neck; the fixture only keeps a
        // pointer.
        neck = new Fretboard(window.contentItem());
        neck->setSize({600, 170});
        neck->setEditor(editor.get());
    }

    bool showWindow() {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }

    QImage picture() { return window.grabWindow(); }

    QQuickWindow window;
    Fretboard* neck = nullptr;
    const FretboardGeometry geometry{6, 600, 170};
};

TEST_F(FretboardItemTest, AClickHandsTheTapToTheEditor) {
    Json caret = test::sixStringCaret();
    caret["notes"] = {{{"string", 2}, {"fret", 3}, {"pitch", 62}}};
    showCaret(caret);

    // click() takes the press and release points, not a distance. Each takeScripts() below sees
    // only what was sent since the one before.
    neck->click({30, geometry.rowY(4)}, {30, geometry.rowY(4)});
    EXPECT_EQ(takeScripts(), QStringList({"HarmoladeEditor.moveToString(4)"}));
    const QPointF note(geometry.fretX(3), geometry.rowY(2));
    neck->click(note, note + QPointF(2, 2));
    // Deleting takes two commands in this order: deleteNotes() names no string, so the caret must
    // first move to the clicked one. The 2-point slip between press and release is within the
    // click limit.
    EXPECT_EQ(takeScripts(), QStringList({"HarmoladeEditor.moveToString(2)", "HarmoladeEditor.deleteNotes()"}));
    const QPointF empty(geometry.fretX(5), geometry.rowY(2));
    neck->click(empty, empty);
    EXPECT_EQ(takeScripts(), QStringList({"HarmoladeEditor.setFret(2, 5)"}));
    neck->click(empty, empty + QPointF(0, 6));
    EXPECT_TRUE(takeScripts().isEmpty());
}

TEST_F(FretboardItemTest, MouseClicksAndDragsThroughTheWindow) {
    showCaret(test::sixStringCaret());
    ASSERT_TRUE(showWindow());
    // Mouse events carry whole points, so the place is rounded; half a point off still lies well
    // inside the cell.
    const QPoint place(qRound(geometry.fretX(7)), qRound(geometry.rowY(3)));
    QTest::mouseClick(&window, Qt::LeftButton, {}, place);
    EXPECT_EQ(takeScripts(), QStringList({"HarmoladeEditor.setFret(3, 7)"}));

    // The release is 10 points away, past the limit of 6, so neither the press nor the release may
    // send anything.
    QTest::mousePress(&window, Qt::LeftButton, {}, place);
    QTest::mouseMove(&window, place + QPoint(10, 0));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, place + QPoint(10, 0));
    EXPECT_TRUE(takeScripts().isEmpty());
}

TEST_F(FretboardItemTest, HoverFollowsThePointer) {
    showCaret(test::sixStringCaret());
    ASSERT_TRUE(showWindow());
    QTest::mouseMove(&window, QPoint(200, 60));
    ASSERT_TRUE(neck->hover().has_value());
    // The item sits at the window's origin, so the hover point in the item equals the window's.
    EXPECT_EQ(*neck->hover(), QPointF(200, 60));
    EXPECT_FALSE(picture().isNull());  // draws the hover ring and label
}

TEST_F(FretboardItemTest, DrawsTheCaretsNotes) {
    Json caret = test::sixStringCaret();
    caret["string"] = 2;
    caret["notes"] = {{{"string", 2}, {"fret", 5}, {"pitch", 64}}, {{"string", 4}, {"fret", 7}, {"pitch", 57}}};
    showCaret(caret);
    ASSERT_TRUE(showWindow());
    const QImage image = picture();
    ASSERT_FALSE(image.isNull());
    // A grabbed image is in device pixels, so positions in points are scaled before they are read.
    const qreal scale = image.width() / 600.0;
    const auto pixel = [&](double x, double y) { return image.pixelColor(int(x * scale), int(y * scale)); };
    const Theme& theme = Theme::current();
    // The caret string's note is a mark disc (off its fret number); the other note an ink disc.
    EXPECT_EQ(pixel(geometry.fretX(5) - 6, geometry.rowY(2) + 4).name(), theme.mark.name());
    const QColor other = pixel(geometry.fretX(7) - 6, geometry.rowY(4) + 4);
    EXPECT_GT(other.lightness(), 180);
    // Far from lines, wires and markers: the bare tile.
    EXPECT_EQ(pixel(geometry.fretX(1) - 3, geometry.rowY(6) + 9).name(), theme.tile.name());
}

TEST_F(FretboardItemTest, CaretsOfFewerThanTwoStringsShowABareNeckAndIgnoreClicks) {
    ASSERT_TRUE(showWindow());
    // Taken before a caret is posted, as the reference that the later pictures must match pixel
    // for pixel.
    const QImage bare = picture();
    for (int strings : {0, 1}) {
        SCOPED_TRACE(strings);
        Json caret = test::sixStringCaret();
        caret["strings"] = strings;
        caret["string"] = 1;
        caret["tuning"] = std::vector<int>(std::size_t(strings), 40);
        caret["notes"] = {{{"string", 1}, {"fret", 3}, {"pitch", 43}}};
        showCaret(caret);
        EXPECT_EQ(picture(), bare);
        // One click falls among the frets and one in the column of names, since the two lead to
        // different taps.
        QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(200, 80));
        QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(20, 80));
        EXPECT_TRUE(takeScripts().isEmpty());
    }
}

TEST_F(FretboardItemTest, AbsurdCaretsAreDrawnWithoutHarm) {
    ASSERT_TRUE(showWindow());
    // The pointer rests on the neck first, so the hover ring and label are drawn with these carets
    // as well.
    QTest::mouseMove(&window, QPoint(300, 100));
    // A fixed seed gives the same notes on each run, so a failure can be repeated.
    std::mt19937 random(7);
    const std::vector<int> extremes = {std::numeric_limits<int>::min(), -1000, -5, -1, 0, 1, 6, 7, 24, 25, 99,
                                       std::numeric_limits<int>::max()};
    const auto pick = [&] { return extremes[random() % extremes.size()]; };
    Json notes = Json::array();
    // The values mix both ends of int with numbers just inside and outside the neck, such as frets
    // 24 and 25. The same list later serves as the caret's beat and both neighbours.
    for (int i = 0; i < 3000; ++i) notes.push_back({{"string", pick()}, {"fret", pick()}, {"pitch", pick()}});
    for (int string : {std::numeric_limits<int>::min(), -5, 99, std::numeric_limits<int>::max()}) {
        Json caret = test::sixStringCaret();
        caret["string"] = string;
        caret["bar"] = -4;
        caret["fret"] = 99;
        caret["tuning"] = {std::numeric_limits<int>::max(), std::numeric_limits<int>::min(), 0, -40, 300, 40};
        caret["notes"] = notes;
        caret["before"] = notes;
        caret["after"] = notes;
        showCaret(caret);
        // What matters is that drawing returns with an image; how it looks is not checked.
        EXPECT_FALSE(picture().isNull());
    }
    // Many strings, and a neck too small for them.
    Json many = test::sixStringCaret();
    many["strings"] = 200;
    many["tuning"] = std::vector<int>(200, 40);
    showCaret(many);
    // 30 points is less than the 39 the margins take, and 80 wide leaves only 8 for the scale, so
    // both directions are squeezed at once.
    neck->setSize({80, 30});
    EXPECT_FALSE(picture().isNull());
}

// ---- the note-value glyph ----

TEST(NoteValueGlyph, HeadsStemsAndFlags) {
    struct Case {
        int value;
        bool hollow;
        bool stem;
        std::size_t flags;
    };
    // Whole and half notes are hollow, and only the whole note lacks a stem. From 8 on, each
    // halving of the length adds one flag.
    for (const Case& c : std::vector<Case>{{1, true, false, 0}, {2, true, true, 0}, {4, false, true, 0},
                                           {8, false, true, 1}, {16, false, true, 2}, {32, false, true, 3}}) {
        SCOPED_TRACE(c.value);
        const auto glyph = NoteValue::glyph(c.value, 32, 30);
        EXPECT_EQ(glyph.hollowHead, c.hollow);
        EXPECT_EQ(glyph.hasStem, c.stem);
        EXPECT_EQ(glyph.flags.size(), c.flags);
        EXPECT_EQ(glyph.centre, QPointF(13, 22));
        // The head is given around its own origin, not around the centre, so it can be moved to
        // the centre and then turned by the angle.
        EXPECT_EQ(glyph.head, QRectF(-3.5, -2.5, 7, 5));
        EXPECT_EQ(glyph.headAngle, -20);
    }
    const auto sixteenth = NoteValue::glyph(16, 32, 30);
    // The stem stands 2.9 right of the head's centre, starts 1 above it and rises 14, from 21 to
    // 7.
    EXPECT_EQ(sixteenth.stemBottom, QPointF(15.9, 21));
    EXPECT_EQ(sixteenth.stemTop, QPointF(15.9, 7));
    // The first flag hangs from the stem's tip and curves 5 right and 5 down; the next repeats 3.6
    // lower.
    EXPECT_EQ(sixteenth.flags[0].start, QPointF(15.9, 7));
    EXPECT_EQ(sixteenth.flags[0].control, QPointF(16.9, 10));
    EXPECT_EQ(sixteenth.flags[0].end, QPointF(20.9, 12));
    EXPECT_NEAR(sixteenth.flags[1].start.y() - sixteenth.flags[0].start.y(), 3.6, 1e-12);
}

}  // namespace
}  // namespace harmolade
