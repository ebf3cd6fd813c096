// The guided tour's coach marks: the overlay's layout, the bubble's header and buttons, the targets
// that marked controls report, and the QML pieces loaded offscreen in a host window.

#include <memory>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/practice/CoachFrameReporter.h"
#include "app/practice/CoachLayout.h"
#include "app/practice/CoachOverlayModel.h"
#include "app/practice/CoachTargets.h"
#include "tests/support/CollectedWarnings.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;

namespace {

// Checks the coach marks in layers: the pure geometry of layOutCoach and dimmingPath, then the
// model that feeds it, then the store of target rectangles, and last the QML pieces in a shown
// window. The plain tests hand in fixed sizes and compare exact numbers, with this height standing
// for the bubble's measured one. In the window tests a marked control reports its rectangle into
// the shared CoachTargets, and the overlay places its bubble from there. Those tests have to wait
// for the bubble to be laid out before they click or measure.
constexpr double kBubbleHeight = 120;

// ---- layout ----

TEST(CoachLayout, BubbleWidthFollowsTheOverlay) {
    // The width is the overlay's less 16 on either side, held between 0 and 340. 372 is the
    // narrowest overlay with a full bubble (372 - 32 = 340), 300 gives 268, and 20 would give -12
    // and so ends at 0.
    for (const auto& [overlayWidth, bubble] : std::vector<std::pair<double, double>>{
             {1000, 340}, {372, 340}, {300, 268}, {40, 8}, {20, 0}}) {
        EXPECT_EQ(layOutCoach({overlayWidth, 600}, {}, std::nullopt, kBubbleHeight).bubbleWidth, bubble) << overlayWidth;
        // A target must not change the width, so the same number is expected with and without one.
        EXPECT_EQ(layOutCoach({overlayWidth, 600}, {}, QRectF(10, 10, 20, 20), kBubbleHeight).bubbleWidth, bubble)
            << overlayWidth;
    }
}

// Each row gives a target and the expected bubble corner and arrow tip, the tip counted from the
// bubble's left edge. For the first row the target's centre is x = 500, so the bubble starts at
// 500 - 170 = 330, and its top is 100 + 20 + 6 = 126.
TEST(CoachLayout, PlacesTheBubbleByTheTarget) {
    struct Case {
        const char* name;
        QRectF target;
        double x;
        double y;
        double arrowTip;
        bool arrowUp;
    };
    // Overlay 1000 × 600, bubble 340 wide and 120 high.
    const std::vector<Case> cases = {
        {"upper half: below, arrow up", {480, 100, 40, 20}, 330, 126, 170, true},
        {"lower half: above, arrow down", {480, 400, 40, 20}, 330, 400 - 6 - 120, 170, false},
        {"exactly at the middle counts as upper", {480, 290, 40, 20}, 330, 316, 170, true},
        {"far right keeps 16 from the edge", {960, 100, 30, 20}, 1000 - 16 - 340, 126, 340 - 22, true},
        {"far left keeps 16 from the edge", {0, 100, 10, 20}, 16, 126, 22, true},
        {"a target at the very top: the bubble starts at least at 4", {480, -40, 40, 20}, 330, 4, 170, true},
        {"a target near the top in the lower half cannot push the box below 0", {480, 590, 40, 4}, 330,
         590 - 6 - 120, 170, false},
    };
    // The side is chosen by the target's vertical centre against the overlay's middle, 300. The
    // third row has its centre at 290 + 10 = 300 exactly and still gets the bubble below.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CoachLayout layout = layOutCoach({1000, 600}, {}, c.target, kBubbleHeight);
        EXPECT_DOUBLE_EQ(layout.bubbleOrigin.x(), c.x);
        EXPECT_DOUBLE_EQ(layout.bubbleOrigin.y(), c.y);
        // The tip is an optional, so its presence is asserted before it is read; a missing one
        // ends the whole test, not just this row.
        ASSERT_TRUE(layout.arrowTip);
        EXPECT_DOUBLE_EQ(*layout.arrowTip, c.arrowTip);
        // The tip stays 22 away from both ends of the bubble even when the target's centre lies
        // further out. At the far right the centre is 975 and the bubble starts at 644, which
        // would put the tip at 331; it is held at 340 - 22 = 318.
        EXPECT_GE(*layout.arrowTip, 22);
        EXPECT_LE(*layout.arrowTip, layout.bubbleWidth - 22);
        EXPECT_EQ(layout.arrowUp, c.arrowUp);
        ASSERT_TRUE(layout.clearArea);
        // The clear area is the target grown by 8 on all four sides: (480, 100, 40, 20) becomes
        // (472, 92, 56, 36).
        EXPECT_EQ(*layout.clearArea, c.target.adjusted(-8, -8, 8, 8));
    }
}

TEST(CoachLayout, TheGapToTheTargetIsSixPoints) {
    const QRectF below(480, 100, 40, 20);
    const CoachLayout under = layOutCoach({1000, 600}, {}, below, kBubbleHeight);
    // QRectF's bottom is y plus height, here 120, without the off-by-one of the integer QRect, so
    // the difference is the true gap.
    EXPECT_DOUBLE_EQ(under.bubbleOrigin.y() - below.bottom(), 6);
    const QRectF above(480, 500, 40, 20);
    const CoachLayout over = layOutCoach({1000, 600}, {}, above, kBubbleHeight);
    EXPECT_DOUBLE_EQ(above.top() - (over.bubbleOrigin.y() + kBubbleHeight), 6);
}

TEST(CoachLayout, WithoutATargetTheBubbleRestsLowWithoutArrowOrDimming) {
    // The overlay's origin of (50, 70) must not shift the resting bubble, because its position is
    // relative to the overlay.
    const CoachLayout layout = layOutCoach({1000, 600}, {50, 70}, std::nullopt, kBubbleHeight);
    EXPECT_DOUBLE_EQ(layout.bubbleOrigin.x(), (1000 - 340) / 2.0);
    // The bubble's lower edge, not its top, rests at 70 % of the height: 420 here, so the top is
    // at 300.
    EXPECT_DOUBLE_EQ(layout.bubbleOrigin.y() + kBubbleHeight, 0.7 * 600);
    EXPECT_FALSE(layout.arrowTip);
    EXPECT_FALSE(layout.clearArea);
    // Without a clear area the path is empty, so nothing is dimmed at all rather than the whole
    // overlay.
    EXPECT_TRUE(dimmingPath({1000, 600}, layout.clearArea).isEmpty());
}

TEST(CoachLayout, TargetsComeInWindowCoordinates) {
    // The overlay starts at (100, 50) in the window; a target at window (580, 150) is at (480, 100).
    const CoachLayout moved = layOutCoach({1000, 600}, {100, 50}, QRectF(580, 150, 40, 20), kBubbleHeight);
    const CoachLayout local = layOutCoach({1000, 600}, {}, QRectF(480, 100, 40, 20), kBubbleHeight);
    // Whole layouts are compared, so the clear area and arrow must be converted to overlay
    // coordinates along with the bubble.
    EXPECT_EQ(moved, local);
}

TEST(CoachLayout, DimmingLeavesTheGrownTargetClear) {
    // dimmingPath takes the area as already grown and adds no margin. The inner outline starts
    // after the first rounded corner, at x = 40 + 16 = 56, on the area's top edge.
    const QString path = dimmingPath({200, 100}, QRectF(40, 20, 60, 40));
    EXPECT_TRUE(path.startsWith("M 0 0 H 200.00 V 100.00 H 0 Z M 56.00 20.00")) << path.toStdString();
    // One arc for each corner of the clear area.
    EXPECT_EQ(path.count('A'), 4);
    // A clear area smaller than two radii gets rounder corners, never crossed ones.
    EXPECT_TRUE(dimmingPath({200, 100}, QRectF(40, 20, 10, 40)).contains("A 5.00 5.00"));
}

// ---- the bubble's header and buttons ----

TEST(CoachOverlayModel, HeaderAndButtonsPerStep) {
    CoachOverlayModel model;
    // Steps count from 0 in the model and from 1 in the text, so step 6 is the last and reads
    // "Step 7 of 7".
    for (int step = 0; step < 7; ++step) {
        model.setStep(step);
        EXPECT_EQ(model.stepText(), QStringLiteral("Step %1 of 7").arg(step + 1));
        EXPECT_EQ(model.showsSkip(), step != 6) << step;
        EXPECT_EQ(model.showsFinish(), step == 6) << step;
        // The flag is still true from the previous round, so it is cleared before the row is
        // checked. Without a "show me" button the row is needed just for Finish, on the last step.
        model.setHasShowMe(false);
        EXPECT_EQ(model.showsButtonRow(), step == 6) << step;
        model.setHasShowMe(true);
        EXPECT_TRUE(model.showsButtonRow());
    }
    // Going back from the last step must bring the earlier text back too.
    model.setStep(2);
    EXPECT_EQ(model.stepText(), "Step 3 of 7");
}

TEST(CoachOverlayModel, TakesARectangleOrUndefinedAsTarget) {
    CoachOverlayModel model;
    // Overlay size and bubble height go in first, since the position is worked out from them. With
    // the same numbers as the first row of the layout table, bubbleY must also be 126.
    model.setOverlaySize({1000, 600});
    model.setBubbleHeight(kBubbleHeight);
    EXPECT_FALSE(model.dims());
    model.setTarget(QRectF(480, 100, 40, 20));
    EXPECT_TRUE(model.dims());
    EXPECT_TRUE(model.hasArrow());
    EXPECT_TRUE(model.arrowUp());
    EXPECT_DOUBLE_EQ(model.bubbleY(), 126);
    // An invalid QVariant is how an undefined value from QML arrives, and it has to clear the
    // earlier target.
    model.setTarget(QVariant());
    EXPECT_FALSE(model.dims());
    EXPECT_FALSE(model.hasArrow());
}

// ---- targets ----

TEST(CoachTargets, SetOnlyWhenChangedAndDropped) {
    CoachTargets targets;
    QSignalSpy changed(&targets, &CoachTargets::framesChanged);
    targets.setFrame(Tutorial::Step::play, {1, 2, 3, 4});
    // An equal rectangle must not signal again, so that listeners are not woken for nothing.
    targets.setFrame(Tutorial::Step::play, {1, 2, 3, 4});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(targets.frame(Tutorial::Step::play), QRectF(1, 2, 3, 4));
    EXPECT_EQ(targets.frameOf(0).toRectF(), QRectF(1, 2, 3, 4));
    // The property's map uses the step number as a text key, so play is found under "0".
    EXPECT_EQ(targets.property("frames").toMap().value("0").toRectF(), QRectF(1, 2, 3, 4));
    // Numbers outside the steps 0 to 6 are ignored: the map keeps its one entry, and the signal
    // count below is still 1.
    targets.report(7, {0, 0, 1, 1});
    targets.report(-1, {0, 0, 1, 1});
    EXPECT_EQ(targets.frames().size(), 1U);
    targets.drop(4);
    EXPECT_EQ(changed.count(), 1) << "dropping what is not there changes nothing";
    targets.drop(0);
    EXPECT_EQ(changed.count(), 2);
    // A step without a frame gives an invalid QVariant, the same value that clears the target in
    // the overlay model.
    EXPECT_FALSE(targets.frameOf(0).isValid());
}

// A host window with a moving panel and a marked button, offscreen.
class CoachViewTest : public ::testing::Test {
protected:
    // The import path and the initial properties must be set before setSource, which loads and
    // creates the root item. A failed assertion here keeps the test body from running, so the
    // tests can rely on root_.
    void SetUp() override {
        view_ = std::make_unique<QQuickView>();
        view_->engine()->addImportPath(QStringLiteral("qrc:/"));
        view_->rootContext()->setContextProperty(QStringLiteral("coachTargets"), &targets_);
        view_->setInitialProperties({{QStringLiteral("targets"), QVariant::fromValue(&targets_)}});
        view_->setResizeMode(QQuickView::SizeRootObjectToView);
        view_->resize(800, 500);
        view_->setSource(QUrl::fromLocalFile(QStringLiteral(HOST_QML)));
        ASSERT_EQ(view_->status(), QQuickView::Ready) << view_->errors().value(0).toString().toStdString();
        view_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view_.get()));
        root_ = view_->rootObject();
        // Clicks and visibility checks need the overlay laid out around its target first, which
        // takes a few frames on a busy machine.
        QQuickItem* bubble = item("coachBubble");
        ASSERT_TRUE(bubble);
        // The button's top is at 320, so a bubble pointing at it from above ends at 320 - 6 = 314,
        // with half a point of tolerance. A resting bubble would end at 0.7 * 500 = 350 and not
        // pass.
        ASSERT_TRUE(waitUntil([&] { return bubble->height() > 0 && bubble->y() + bubble->height() <= 320 - 6 + 0.5; },
                              std::chrono::seconds(5)));
    }

    // Looks an item up by its objectName below the root and gives null when there is none.
    QQuickItem* item(const char* name) const { return root_->findChild<QQuickItem*>(QString::fromLatin1(name)); }

    // Members are destroyed in reverse order, so the view goes first, while the targets its QML
    // refers to still exist.
    CollectedWarnings warnings_;
    CoachTargets targets_;
    std::unique_ptr<QQuickView> view_;
    // Owned by the view; valid as long as view_ keeps its source.
    QQuickItem* root_ = nullptr;
};

TEST_F(CoachViewTest, LoadsWithoutWarningsAndReportsTheControlsWindowRectangle) {
    EXPECT_TRUE(warnings_.messages().isEmpty()) << warnings_.messages().join("\n").toStdString();
    // The button sits at (30, 20) in a panel at (100, 300): (130, 320) in the window.
    ASSERT_TRUE(targets_.frame(Tutorial::Step::play));
    EXPECT_EQ(*targets_.frame(Tutorial::Step::play), QRectF(130, 320, 120, 32));

    // Moving the enclosing panel moves the reported rectangle.
    item("panel")->setX(200);
    // No events are spun between the move and this check, so the report has to follow the panel's
    // change at once.
    EXPECT_EQ(*targets_.frame(Tutorial::Step::play), QRectF(230, 320, 120, 32));

    // Hiding the panel drops the target; showing it reports it again.
    item("panel")->setVisible(false);
    // The button's own flag is untouched; it becomes invisible through its parent, and that must
    // count as hidden.
    EXPECT_FALSE(targets_.frame(Tutorial::Step::play));
    item("panel")->setVisible(true);
    EXPECT_TRUE(targets_.frame(Tutorial::Step::play));

    // The overlay points at it from above: the target is in the lower half.
    QQuickItem* bubble = item("coachBubble");
    ASSERT_TRUE(bubble);
    // Dropping and restoring the target may have moved the bubble, so its place is awaited again
    // before the checks.
    ASSERT_TRUE(waitUntil([&] { return bubble->y() + bubble->height() <= 320 - 6 + 0.5 && bubble->height() > 0; },
                          std::chrono::seconds(5)));
    EXPECT_EQ(bubble->width(), 340);
    EXPECT_TRUE(item("coachArrow")->isVisible());
    EXPECT_TRUE(item("coachDimming")->isVisible());
    EXPECT_TRUE(warnings_.messages().isEmpty()) << warnings_.messages().join("\n").toStdString();

}

TEST_F(CoachViewTest, ClicksPassThroughTheDimmingButNotTheBubble) {
    // A click on the dimmed area far from the bubble reaches the screen below.
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, QPoint(760, 40));
    // The bubble is centred on the button at x = 190 and so spans 20 to 360, which leaves (760,
    // 40) well outside it.
    EXPECT_EQ(root_->property("backgroundClicks").toInt(), 1);
    // A click on the marked button itself, inside the clear area, reaches the button.
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, QPoint(190, 336));
    EXPECT_EQ(root_->property("buttonClicks").toInt(), 1);
    // A click on the bubble's text stays there.
    QQuickItem* bubble = item("coachBubble");
    ASSERT_TRUE(waitUntil([&] { return bubble->height() > 0; }, std::chrono::seconds(5)));
    const QPointF inBubble = bubble->mapToScene(QPointF(bubble->width() / 2, bubble->height() - 20));
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, inBubble.toPoint());
    // Still the one click from the start: the bubble has swallowed this one.
    EXPECT_EQ(root_->property("backgroundClicks").toInt(), 1);
}

TEST_F(CoachViewTest, SkipAndFinishReachTheHost) {
    QQuickItem* skip = item("coachSkip");
    ASSERT_TRUE(skip);
    EXPECT_TRUE(skip->isVisible());
    EXPECT_FALSE(item("coachFinish")->isVisible());
    // Emits the button's signal directly, without a mouse, so this checks the wiring to the host
    // and not the hit area.
    QMetaObject::invokeMethod(skip, "clicked");
    EXPECT_EQ(root_->property("skips").toInt(), 1);

    root_->setProperty("step", 6);
    // Lets the overlay take in the new step before visibility is read.
    spinEvents();
    EXPECT_FALSE(skip->isVisible());
    EXPECT_TRUE(item("coachFinish")->isVisible());
    EXPECT_TRUE(item("coachShowMe")->isVisible());
    QMetaObject::invokeMethod(item("coachFinish"), "clicked");
    EXPECT_EQ(root_->property("finishes").toInt(), 1);
    EXPECT_EQ(item("coachStepText")->property("text").toString(), "Step 7 of 7");
}

TEST_F(CoachViewTest, ATargetGoneLeavesTheBubbleRestingWithoutDimming) {
    item("panel")->setVisible(false);
    spinEvents(std::chrono::milliseconds(400));
    EXPECT_FALSE(item("coachDimming")->isVisible());
    EXPECT_FALSE(item("coachArrow")->isVisible());
    QQuickItem* bubble = item("coachBubble");
    // The window is 500 high, so the resting bubble ends at 350, within one point.
    EXPECT_NEAR(bubble->y() + bubble->height(), 0.7 * 500, 1);
}

}  // namespace
