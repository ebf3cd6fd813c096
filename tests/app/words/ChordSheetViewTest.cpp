// The chord sheet view in a window, offscreen: it loads without warnings, seeks on a click, asks for fixes
// on a hold, colours the current line, word and chord, shows words as plain text, and scrolls as the song
// plays.

#include <QAccessible>
#include <QColor>
#include <QSignalSpy>
#include <QWheelEvent>

#include "HarmoladeQmlModules.h"
#include "app/shell/Theme.h"
#include "app/words/ChordSheetModel.h"
#include "tests/app/words/QmlViewFixture.h"
#include "tests/app/words/SheetBuilder.h"

using namespace harmolade;
using namespace harmolade::test;

namespace {

class ChordSheetViewTest : public QmlViewFixture {
protected:
    // Sets the clock before the view exists, so the view's first position is already the wanted
    // one and not a jump from 0. Returns null if the view did not load. Bass notes are shown, as
    // simple is false; a test that wants them hidden sets the property later.
    QObject* showSheet(const ChordSheet& sheet, const ChordChart& chart, double time, bool playing = false) {
        clock_.setTime(time);
        QObject* view = show("ChordSheetView", playing ? "isPlaying: true; simple: false" : "simple: false");
        if (!view) return nullptr;
        view->setProperty("sheet", QVariant::fromValue(sheet));
        view->setProperty("chart", QVariant::fromValue(chart));
        view->setProperty("clock", QVariant::fromValue(&clock_));
        // Runs the event loop so that the rows for the new sheet exist before a test looks them up
        // by name.
        QTest::qWait(50);
        return view;
    }
    // Names such as "word" and "chordName" occur once in every piece, so they are looked up inside
    // a named parent. Gives null if the parent is not there.
    QQuickItem* in(const QString& parent, const QString& name) const {
        QQuickItem* outer = item(parent);
        return outer ? find(outer, name) : nullptr;
    }
    // How far a line's row stands below the top of the list.
    double topOf(int line) const {
        QQuickItem* row = item(QStringLiteral("sheetLine%1").arg(line));
        QQuickItem* list = item(QStringLiteral("chordSheetLines"));
        if (!row || !list) return -1;
        // Mapped to the list itself and not to its scrolled content, so the value changes as the
        // list scrolls: 0 is a row flush with the top edge, and a positive value is a row further
        // down.
        return row->mapToItem(list, QPointF(0, 0)).y();
    }

    PlaybackClock clock_;
};

}  // namespace

TEST_F(ChordSheetViewTest, ClicksSeekAndHoldsFix) {
    QObject* view = showSheet(smallSheet(), smallChart(), 3.2);
    ASSERT_NE(view, nullptr);
    // The signals are found by their text signature because the view is held as a plain QObject,
    // with no C++ class whose members could be named.
    QSignalSpy seek(view, SIGNAL(seek(double)));
    QSignalSpy fixWord(view, SIGNAL(fixWord(int)));
    QSignalSpy fixChord(view, SIGNAL(fixChord(int)));

    // Pieces are named by line and then by place in the line, both from 0: piece1_2 is the third
    // piece of the second line.
    QQuickItem* hello = in(QStringLiteral("piece1_0"), QStringLiteral("word"));
    QQuickItem* am = in(QStringLiteral("piece1_0"), QStringLiteral("chordName"));
    QQuickItem* world = in(QStringLiteral("piece1_1"), QStringLiteral("word"));
    QQuickItem* gb = in(QStringLiteral("piece1_2"), QStringLiteral("chordName"));
    QQuickItem* carried = in(QStringLiteral("piece2_0"), QStringLiteral("chordName"));
    QQuickItem* intro = item(QStringLiteral("barChord0_0_0"));
    ASSERT_TRUE(hello && am && world && gb && carried && intro);

    click(world);
    click(gb);
    click(am);
    click(intro);
    // Stops the test on a wrong count, since the lines below index into the recorded signals. They
    // come in click order: world, G/B, Am, intro.
    ASSERT_EQ(seek.count(), 4);
    EXPECT_DOUBLE_EQ(seek[0][0].toDouble(), 3.5);
    EXPECT_DOUBLE_EQ(seek[1][0].toDouble(), 5.0);
    EXPECT_DOUBLE_EQ(seek[2][0].toDouble(), 3.0) << "a chord on a word plays from the word";
    EXPECT_DOUBLE_EQ(seek[3][0].toDouble(), 1.0);

    longPress(centreOf(hello));
    longPress(centreOf(am));
    longPress(centreOf(carried));  // its chord has no beat
    longPress(centreOf(intro));
    EXPECT_EQ(seek.count(), 4) << "a hold does not also play";
    // Four holds give three signals: one for the word, two for chords, and none for the carried
    // chord, which has no beat to pass on.
    ASSERT_EQ(fixWord.count(), 1);
    EXPECT_EQ(fixWord[0][0].toInt(), 0);
    ASSERT_EQ(fixChord.count(), 2);
    EXPECT_EQ(fixChord[0][0].toInt(), 4);
    EXPECT_EQ(fixChord[1][0].toInt(), 0);

    click(carried);
    ASSERT_EQ(seek.count(), 5) << "a click on a chord without a beat still plays";
    // 6.0 is where the word under the carried chord starts, so the click has a time to play from
    // even without a beat.
    EXPECT_DOUBLE_EQ(seek[4][0].toDouble(), 6.0);
}

TEST_F(ChordSheetViewTest, ShowsPositionsWordsAndLabels) {
    QObject* view = showSheet(smallSheet(), smallChart(), 3.2);
    ASSERT_NE(view, nullptr);
    const Theme& theme = Theme::current();

    EXPECT_EQ(in(QStringLiteral("sheetLine1"), QStringLiteral("sheetLineBody"))->property("color").value<QColor>(),
              theme.raised);
    // Lines that are not current keep a fully transparent body, so only the alpha is compared.
    EXPECT_EQ(in(QStringLiteral("sheetLine0"), QStringLiteral("sheetLineBody"))->property("color").value<QColor>().alpha(),
              0);

    QQuickItem* hello = in(QStringLiteral("piece1_0"), QStringLiteral("word"));
    EXPECT_EQ(hello->property("color").value<QColor>(), theme.mark) << "the word being sung";
    EXPECT_EQ(in(QStringLiteral("piece1_1"), QStringLiteral("word"))->property("color").value<QColor>(), theme.ink);
    EXPECT_TRUE(in(QStringLiteral("piece1_0"), QStringLiteral("unsureUnderline"))->isVisible()) << "confidence 0.1";
    // Together with the check above, this fixes the limit: 0.1 is underlined, and 0.2 already
    // counts as sure.
    EXPECT_FALSE(in(QStringLiteral("piece1_1"), QStringLiteral("unsureUnderline"))->isVisible()) << "confidence 0.2";

    QQuickItem* am = in(QStringLiteral("piece1_0"), QStringLiteral("chordName"));
    // The current chord needs its own text colour because a filled patch is drawn behind it.
    EXPECT_EQ(am->property("color").value<QColor>(), theme.onMark);
    EXPECT_TRUE(in(QStringLiteral("piece1_0"), QStringLiteral("currentChordPatch"))->isVisible());
    EXPECT_EQ(am->property("weight").toInt(), QFont::DemiBold);
    QQuickItem* carried = in(QStringLiteral("piece2_0"), QStringLiteral("chordName"));
    EXPECT_EQ(carried->property("color").value<QColor>(), theme.muted);
    EXPECT_EQ(carried->property("weight").toInt(), QFont::Normal);

    // Words are shown as they were written, never as markup.
    QQuickItem* markup = in(QStringLiteral("piece2_0"), QStringLiteral("word"));
    EXPECT_EQ(markup->property("text").toString(), QStringLiteral("<b>x</b>"));
    EXPECT_EQ(markup->property("textFormat").toInt(), 0) << "Text.PlainText";

    // Moving on: the colour follows, and a continuing chord on the current line is onMark, still regular.
    clock_.setTime(6.2);
    // There is no wait after the clock moves: the colours must follow within the setTime call
    // itself.
    EXPECT_EQ(hello->property("color").value<QColor>(), theme.ink);
    EXPECT_EQ(am->property("color").value<QColor>(), theme.mark);
    EXPECT_EQ(markup->property("color").value<QColor>(), theme.mark);

    QAccessibleInterface* line = QAccessible::queryAccessibleInterface(item(QStringLiteral("sheetLine1")));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(QAccessible::Name), QStringLiteral("(Am) hello world (G/B)"));
    EXPECT_EQ(line->text(QAccessible::Description), QStringLiteral("Double-click to play from here."));
    EXPECT_EQ(line->role(), QAccessible::Button);
    EXPECT_FALSE(line->state().selected);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(item(QStringLiteral("sheetLine2")))->state().selected);
    view->setProperty("simple", true);
    // Read again through the same interface, so the name must be worked out afresh when simple
    // changes: G/B becomes G.
    EXPECT_EQ(line->text(QAccessible::Name), QStringLiteral("(Am) hello world (G)"));
    EXPECT_EQ(in(QStringLiteral("piece1_2"), QStringLiteral("chordName"))->property("bass").toString(), QString());
}

TEST_F(ChordSheetViewTest, ALineWithoutPiecesHasOnlyItsInsets) {
    ChordSheet sheet = smallSheet();
    // Takes the pieces away but keeps the line, so its row is still made and only the height of
    // its contents drops out.
    sheet.lines[1].pieces.clear();
    ASSERT_NE(showSheet(sheet, smallChart(), 0), nullptr);
    EXPECT_DOUBLE_EQ(in(QStringLiteral("sheetLine1"), QStringLiteral("sheetLineBody"))->height(), 8);
}

TEST_F(ChordSheetViewTest, AWordWiderThanTheSheetStandsAloneAtItsWidth) {
    ChordSheet sheet = smallSheet();
    // 200 letters are far wider than the 560 pixels a line has for its pieces.
    sheet.words[1].text = std::string(200, 'w');
    QObject* view = showSheet(sheet, smallChart(), 0);
    ASSERT_NE(view, nullptr);
    QQuickItem* wide = item(QStringLiteral("piece1_1"));
    QQuickItem* before = item(QStringLiteral("piece1_0"));
    QQuickItem* after = item(QStringLiteral("piece1_2"));
    ASSERT_TRUE(wide && before && after);
    // The window's 600 less 12 on each side of the sheet and 8 on each side of the line: 600 - 24
    // - 16 = 560.
    const double inner = 600 - 2 * 12 - 2 * 8;
    EXPECT_DOUBLE_EQ(wide->width(), inner);
    EXPECT_DOUBLE_EQ(wide->x(), 0);
    // The wide word shares its row with neither neighbour: the piece before it ends up above, the
    // one after it below.
    EXPECT_GT(wide->y(), before->y());
    EXPECT_GT(after->y(), wide->y());
}

TEST_F(ChordSheetViewTest, ScrollsAtFirstShowAndWhilePlaying) {
    const ChordSheet sheet = longSheet(60);
    QObject* view = showSheet(sheet, longChart(60), 60.1);  // line 25
    ASSERT_NE(view, nullptr);
    QTest::qWait(50);
    EXPECT_NEAR(topOf(24), 0, 1) << "the line before the current one at the top, at once";

    clock_.setTime(70.1);  // line 30, paused
    // Longer than the scroll takes, so a list that has not moved by now is not going to.
    QTest::qWait(400);
    EXPECT_NEAR(topOf(24), 0, 1) << "paused: only shaded";
    EXPECT_EQ(in(QStringLiteral("sheetLine30"), QStringLiteral("sheetLineBody"))->property("color").value<QColor>(),
              Theme::current().raised);

    // Must be set before the clock moves on, because the list follows a change of line only while
    // playing.
    view->setProperty("isPlaying", true);
    clock_.setTime(72.1);  // line 31
    QTest::qWait(100);
    // Taken partway through the scroll. A jump would already read about 0 here, which is how the
    // test tells an animation from one.
    const double midway = topOf(30);
    QTest::qWait(400);
    EXPECT_NEAR(topOf(30), 0, 1);
    EXPECT_GT(midway, 1) << "animated";

    view->setProperty("reduceMotion", true);
    clock_.setTime(74.1);  // line 32
    // Much shorter than the 100 ms after which the animated scroll was still under way, so only a
    // jump can pass.
    QTest::qWait(30);
    EXPECT_NEAR(topOf(31), 0, 1) << "Reduce Motion: at once";

    // Scrolled by the wheel, the list stays where the user put it when row heights change.
    const QPointF middle(300, 150);
    // One notch of an ordinary mouse wheel, turned down: an angle of -120 and no pixel distance.
    QWheelEvent wheel(middle, window_->mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QQuickItem* list = item(QStringLiteral("chordSheetLines"));
    const double before = list->property("contentY").toDouble();
    QCoreApplication::sendEvent(window_.get(), &wheel);
    QTest::qWait(400);
    const double scrolled = list->property("contentY").toDouble();
    // The wheel has to move the list well away from its old place, or the last check could not
    // tell staying put from being pulled back.
    EXPECT_GT(scrolled, before + 50);
    // A negative value means that no line is pinned any more, so a new layout has nothing to
    // scroll back to.
    EXPECT_LT(list->property("pinned").toInt(), 0);
    // Larger text changes the height of every row, which forces the new layout that the next check
    // is about.
    view->setProperty("textScale", 1.2);
    QTest::qWait(50);
    EXPECT_NEAR(list->property("contentY").toDouble(), scrolled, 1) << "not pulled back to the line";
}

TEST_F(ChordSheetViewTest, AnEmptySheetDrawsNothing) {
    // The clock stands at 3 s with no line or beat to match it; the view must still load, and make
    // no first row.
    QObject* view = showSheet(ChordSheet(), ChordChart(), 3);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(item(QStringLiteral("sheetLine0")), nullptr);
}
