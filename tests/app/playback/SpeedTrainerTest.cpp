// The speed trainer: its plan, summary, linked bounds and next-speed rule, its settings, the sheet's
// model and the ramp's geometry.

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/playback/SpeedRampGeometry.h"
#include "app/playback/SpeedTrainer.h"
#include "app/playback/SpeedTrainerSheet.h"
#include "app/playback/TrainerSettings.h"
#include "app/shell/Settings.h"
#include "tests/support/TestEnvironment.h"

using namespace harmolade;
using namespace harmolade::test;

namespace {

// Compares two rate lists within 1e-9, since steps such as 0.6 plus several times 0.05 need not
// land on the exact double a literal gives.
void expectRates(const std::vector<double>& actual, const std::vector<double>& expected) {
    // The fatal check returns from this helper alone when the sizes differ, so the loop below
    // can't index past the shorter list; the calling test goes on with its next case.
    ASSERT_EQ(actual.size(), expected.size()) << ::testing::PrintToString(actual);
    for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-9) << i;
}

// The values fill the struct's members in order: start, end, step, every. Most cases step every 2
// loops, so only the others name the last one.
SpeedTrainer plan(double start, double end, double step, int every = 2) { return SpeedTrainer{start, end, step, every}; }

// Gives each test a settings file in a temporary folder of its own, so a value stored by one test
// can't show up in another.
struct TrainerSettingsTest : ::testing::Test {
    // Must stay declared before settings, whose initializer builds its path from it. Members are
    // destroyed in reverse order, so the folder also outlives the settings that use it.
    TemporaryFolder folder;
    Settings settings{QString::fromStdString((folder / "settings.conf").string())};
};

}  // namespace

TEST(SpeedTrainer, RatesRunInHundredthsAndEndWithTheEndSpeed) {
    const struct {
        double start, end, step;
        std::vector<double> rates;
    } cases[] = {
        {0.6, 1.0, 0.05, {0.6, 0.65, 0.7, 0.75, 0.8, 0.85, 0.9, 0.95, 1.0}},
        {0.6, 1.0, 0.15, {0.6, 0.75, 0.9, 1.0}},   // the last step is shorter
        {0.7, 0.7, 0.05, {0.7}},
        {0.9, 0.6, 0.05, {0.9}},                   // start above end
        {0.6, 1.0, 0.009, {0.6}},                  // a step under 0.01
        {0.99995, 1.0, 0.05, {1.0}},
        {0.33, 0.4, 0.05, {0.33, 0.38, 0.4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.start << " " << c.end << " " << c.step);
        expectRates(SpeedTrainer::rates(c.start, c.end, c.step), c.rates);
    }
    // At most 200 steps and the end.
    EXPECT_EQ(SpeedTrainer::rates(0.0, 100.0, 0.01).size(), 201U);
}

// The loop named is the first one heard at the end speed: 60% to 100% by 5% is 8 raises of 2 loops
// each, so 16 loops pass and the 17th is at 100%. By 10% every loop, 50% to 80% takes 3 raises and
// gets there on loop 4. When the trainer is off, the current loop rate is left out.
TEST(SpeedTrainer, SummaryLine) {
    const struct {
        SpeedTrainer plan;
        bool on;
        std::optional<double> loopRate;
        const char* line;
    } cases[] = {
        {plan(0.6, 1.0, 0.05), true, std::nullopt, "60% to 100%, up 5% every 2 loops. Reaches 100% on loop 17."},
        {plan(0.6, 1.0, 0.05), true, 0.65F, "60% to 100%, up 5% every 2 loops. Reaches 100% on loop 17. Now at 65%."},
        {plan(0.5, 0.8, 0.1, 1), true, std::nullopt, "50% to 80%, up 10% every loop. Reaches 80% on loop 4."},
        {plan(0.7, 0.7, 0.05), true, std::nullopt, "Every loop plays at 70%."},
        {plan(0.6, 1.0, 0.05), false, 0.65, "Off. Loops play at the speed you pick."},
    };
    for (const auto& c : cases) EXPECT_EQ(c.plan.summary(c.on, c.loopRate), c.line);
    // 0.625 is exact in binary, so this is a true half at 62.5 and tests the rounding rule itself,
    // not a representation error.
    EXPECT_EQ(SpeedTrainer::percent(0.625), "63%");  // halves away from zero
    EXPECT_EQ(SpeedTrainer::percent(0.6), "60%");
}

// Start stays below end. The bound being set wins and the other moves away by the step, but by at
// least 0.05: with a step of 0.01, a start of 1.0 puts the end at 1.05. The range still limits the
// moved bound, so a start of 1.15 with a step of 0.1 gives an end of 1.2, not 1.25.
TEST(SpeedTrainer, LinkedBoundsMoveTheOtherEndOutOfTheWay) {
    const struct {
        const char* name;
        SpeedTrainer before;
        bool setStart;
        double value;
        double start, end;
    } cases[] = {
        {"start onto the end", plan(0.6, 1.0, 0.05), true, 1.0, 1.0, 1.05},
        {"start past the end, a big step, capped", plan(0.6, 1.0, 0.1), true, 1.15, 1.15, 1.2},
        {"a small step still moves 5%", plan(0.6, 1.0, 0.01), true, 1.0, 1.0, 1.05},
        {"start below the end", plan(0.6, 1.0, 0.05), true, 0.704, 0.7, 1.0},
        {"end under the start, floored", plan(0.6, 1.0, 0.05), false, 0.35, 0.3, 0.35},
        {"end onto the start", plan(0.6, 1.0, 0.1), false, 0.6, 0.5, 0.6},
        {"end above the start", plan(0.6, 1.0, 0.05), false, 0.9, 0.6, 0.9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SpeedTrainer after = c.setStart ? c.before.withStart(c.value) : c.before.withEnd(c.value);
        EXPECT_NEAR(after.start, c.start, 1e-12);
        EXPECT_NEAR(after.end, c.end, 1e-12);
        // Moving a bound must leave the step alone, even where the gap made between the bounds is
        // larger or smaller than it.
        EXPECT_EQ(after.step, c.before.step);
    }
}

// Plays 30 passes as a loop would, feeding each new rate back into the next call. With a step
// every 2 passes, the rate rises after passes 2, 4 and so on to 16; later passes return nothing
// because the rate is at the end, which is why exactly 8 notes are collected.
TEST(SpeedTrainer, LoopRestartsStepThroughThePlanToItsTop) {
    const SpeedTrainer trainer = plan(0.6, 1.0, 0.05, 2);
    double rate = trainer.start;
    std::vector<std::string> notes;
    int reachedOnLoop = 0;
    for (int pass = 1; pass <= 30; ++pass) {
        if (const auto step = trainer.nextStep(pass, rate)) {
            rate = step->rate;
            notes.push_back(step->note);
            // The step is decided as a pass finishes, so its rate is first heard on the following
            // pass: the raise after pass 16 is reached on loop 17.
            if (!reachedOnLoop && std::abs(rate - trainer.end) < 1e-9) reachedOnLoop = pass + 1;  // the pass after
        }
    }
    EXPECT_EQ(reachedOnLoop, 17);  // as the summary promises
    ASSERT_EQ(notes.size(), 8U);
    EXPECT_EQ(notes.front(), "Speed 65%");
    EXPECT_EQ(notes.back(), "Speed 100%, the top of the plan");

    // Between steps (the user moved the speed) the next step is the next one above it.
    EXPECT_NEAR(trainer.nextStep(2, 0.62)->rate, 0.65, 1e-9);
    EXPECT_NEAR(trainer.nextStep(2, 0.9505)->rate, 1.0, 1e-9);
    EXPECT_FALSE(trainer.nextStep(1, 0.6));      // not on this pass
    // A rate within a small tolerance of the end counts as having arrived; otherwise this would
    // announce one more step of 0.0005.
    EXPECT_FALSE(trainer.nextStep(2, 0.9995));   // at the end already
    // A speed the user set above the plan's end is left there, not pulled back down to it.
    EXPECT_FALSE(trainer.nextStep(2, 1.1));
    // An `every` below 1 counts as 1.
    EXPECT_TRUE(plan(0.6, 1.0, 0.05, 0).nextStep(1, 0.6));
}

// Checks both sides of the limits: an end of 1.2, a step of 0.01 and an every of 8 are kept, while
// 1.25, 0.005 and 9 are refused. A fractional every is refused too, not rounded.
TEST_F(TrainerSettingsTest, StoredValuesOfTheWrongTypeOrOutOfRangeReadAsDefaults) {
    EXPECT_EQ(readSpeedTrainer(settings), SpeedTrainer{});
    EXPECT_FALSE(settings.value(trainerOn));

    settings.setValue(trainerStart, 0.45);
    settings.setValue(trainerEnd, 1.2);
    settings.setValue(trainerStep, 0.01);
    settings.setValue(trainerEvery, 8);
    EXPECT_EQ(readSpeedTrainer(settings), plan(0.45, 1.2, 0.01, 8));

    const struct {
        const char* key;
        QVariant stored;
    } bad[] = {
        {"trainer.start", 5.0}, {"trainer.start", 0.25}, {"trainer.start", QStringLiteral("fast")},
        {"trainer.end", 1.25},  {"trainer.end", 0.3},    {"trainer.step", 0.005},
        {"trainer.step", 0.5},  {"trainer.every", 0},    {"trainer.every", 9},
        {"trainer.every", 2.5}, {"trainer.end", QStringLiteral("nan")},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(::testing::Message() << b.key << " = " << b.stored.toString().toStdString());
        // Clearing first leaves the bad value as the only one stored, so neither the valid plan
        // above nor the previous case can affect the result.
        settings.store().clear();
        // Written to the underlying store by its text key, which lets the test put in a type the
        // typed keys wouldn't take, such as a word for a speed.
        settings.store().setValue(QString::fromLatin1(b.key), b.stored);
        EXPECT_EQ(readSpeedTrainer(settings), SpeedTrainer{});
    }
}

TEST_F(TrainerSettingsTest, TheSheetShowsAndChangesThePlan) {
    SpeedTrainerSheet sheet(settings);
    int changed = 0;
    QObject::connect(&sheet, &SpeedTrainerSheet::changed, [&] { ++changed; });
    // Asks the sheet for its steppers on each call, so a row read after a change shows the new
    // state and not an old copy.
    auto row = [&](int i) { return sheet.steppers()[i].toMap(); };

    // Off: the steppers are disabled and the ramp shows no current step.
    EXPECT_EQ(sheet.summary(), "Off. Loops play at the speed you pick.");
    EXPECT_FALSE(row(0)["canRaise"].toBool());
    EXPECT_FALSE(sheet.footerVisible());
    // While the trainer is off, a raise is ignored, not just shown as disabled: the start stays at
    // 0.6.
    sheet.raise(SpeedTrainerSheet::StartAt);
    EXPECT_EQ(sheet.start(), 0.6);

    sheet.setOn(true);
    EXPECT_TRUE(settings.value(trainerOn));
    EXPECT_TRUE(sheet.isOn());
    EXPECT_TRUE(sheet.footerVisible());  // on, and no loop
    EXPECT_FALSE(sheet.rampCurrent().isValid());
    sheet.setLooping(true);
    sheet.setCurrentRate(0.65F);
    EXPECT_FALSE(sheet.footerVisible());
    // The tolerance is wider here because the rate was given as a float, and 0.65F widened to a
    // double is off by about 2e-8.
    EXPECT_NEAR(sheet.rampCurrent().toDouble(), 0.65, 1e-6);
    EXPECT_EQ(sheet.summary(), "60% to 100%, up 5% every 2 loops. Reaches 100% on loop 17. Now at 65%.");

    const QStringList titles = {"Start at", "End at", "Speed up by", "Every"};
    const QStringList values = {"60%", "100%", "+5%", "2 loops"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(row(i)["title"].toString(), titles[i]);
        EXPECT_EQ(row(i)["valueText"].toString(), values[i]);
    }
    EXPECT_EQ(row(3)["accessibleValue"].toString(), "every 2 loops");

    // Raising the start onto the end pushes the end up; every step is stored at once.
    for (int i = 0; i < 8; ++i) sheet.raise(SpeedTrainerSheet::StartAt);
    // Eight raises of 0.05 take the start from 0.6 to 1.0. Only the last one meets the end, which
    // then moves to 1.05.
    EXPECT_NEAR(settings.value(trainerStart), 1.0, 1e-12);
    EXPECT_NEAR(settings.value(trainerEnd), 1.05, 1e-12);
    // The stepper stops at its range.
    for (int i = 0; i < 10; ++i) sheet.raise(SpeedTrainerSheet::StartAt);
    // Three of the ten raises count: 1.05, 1.10 and 1.15, each pushing the end 0.05 ahead until it
    // is at 1.2. The other seven change nothing.
    EXPECT_NEAR(sheet.start(), 1.15, 1e-12);
    EXPECT_NEAR(sheet.end(), 1.2, 1e-12);
    EXPECT_FALSE(row(0)["canRaise"].toBool());
    EXPECT_TRUE(row(0)["canLower"].toBool());

    // The first lower goes from 2 to 1 and the rest stop there, so the count never reaches 0.
    for (int i = 0; i < 10; ++i) sheet.lower(SpeedTrainerSheet::Every);
    EXPECT_EQ(sheet.every(), 1);
    EXPECT_EQ(row(3)["valueText"].toString(), "loop");
    EXPECT_EQ(row(3)["accessibleValue"].toString(), "every loop");
    EXPECT_FALSE(row(3)["canLower"].toBool());
    sheet.raise(SpeedTrainerSheet::SpeedUpBy);
    EXPECT_NEAR(settings.value(trainerStep), 0.06, 1e-12);
    EXPECT_EQ(row(2)["valueText"].toString(), "+6%");
    EXPECT_GT(changed, 0);

    // A change made elsewhere (another sheet, the song screen) shows here.
    settings.setValue(trainerEvery, 4);
    // The value was set through the settings, not the sheet, so the sheet must follow the store
    // and can't rely on a copy taken when it was built.
    EXPECT_EQ(sheet.every(), 4);
}

// The plot is the given size less 40 across and 18 down. Nine speeds share 400, so each slot is
// about 44.4 wide, with a gap of 2 taken from the bar. Heights are relative to the plan's top
// speed: 0.6 of 1.0 gives 39.6 of 66. The current 0.7 is the third bar; those before it are half
// faded and those after it fainter still.
TEST(SpeedRampGeometry, BarsScaleToTheTopAndHighlightTheCurrentStep) {
    const auto g = SpeedRampGeometry::layout(plan(0.6, 1.0, 0.05), 0.7, 440, 84);
    EXPECT_EQ(g.plotWidth, 400);
    EXPECT_EQ(g.plotHeight, 66);
    ASSERT_EQ(g.bars.size(), 9U);
    const double slot = 400.0 / 9;
    EXPECT_NEAR(g.bars[0].rect.width(), slot - 2, 1e-9);
    EXPECT_NEAR(g.bars[0].rect.center().x(), slot / 2, 1e-9);
    EXPECT_NEAR(g.bars[0].rect.height(), 0.6 * 66, 1e-9);
    EXPECT_NEAR(g.bars[8].rect.top(), 0, 1e-9);
    EXPECT_NEAR(g.bars[8].rect.bottom(), 66, 1e-9);
    ASSERT_TRUE(g.currentStep);
    EXPECT_EQ(*g.currentStep, 2U);
    EXPECT_EQ(g.bars[1].opacity, 0.55);
    EXPECT_EQ(g.bars[2].opacity, 1.0);
    EXPECT_EQ(g.bars[3].opacity, 0.28);
    EXPECT_EQ(g.hundredY, 0);
    EXPECT_FALSE(g.hundredLabel);  // the plan ends at 100 %
    EXPECT_EQ(g.first.text, "60%");
    EXPECT_EQ(g.first.center, QPointF(18, 76));
    ASSERT_TRUE(g.last);
    EXPECT_EQ(g.last->text, "100%");
    EXPECT_EQ(g.last->center, QPointF(382, 76));
    EXPECT_EQ(g.accessibleValue, "9 steps from 60% to 100%");
}

TEST(SpeedRampGeometry, EdgeCases) {
    // No current speed: every bar faint.
    auto g = SpeedRampGeometry::layout(plan(0.6, 1.0, 0.05), std::nullopt, 440, 84);
    EXPECT_FALSE(g.currentStep);
    for (const auto& bar : g.bars) EXPECT_EQ(bar.opacity, 0.28);
    // A current speed below the first step highlights nothing.
    EXPECT_FALSE(SpeedRampGeometry::layout(plan(0.6, 1.0, 0.05), 0.5, 440, 84).currentStep);

    // Above 100 %: the top is the largest speed, the dashed line and its label sit lower.
    g = SpeedRampGeometry::layout(plan(0.8, 1.2, 0.05), std::nullopt, 440, 84);
    // With a top of 1.2, the 100% line lies a sixth of the way down the plot, at 11 of 66.
    EXPECT_NEAR(g.hundredY, (1 - 1 / 1.2) * 66, 1e-9);
    ASSERT_TRUE(g.hundredLabel);
    EXPECT_EQ(g.hundredLabel->x(), 422);

    // More than 24 steps: no gaps.
    g = SpeedRampGeometry::layout(plan(0.3, 1.2, 0.01), std::nullopt, 440, 84);
    ASSERT_EQ(g.bars.size(), 91U);
    // From 0.3 to 1.2 by 0.01 gives 91 bars of about 4.4 each, the full slot; a gap of 2 would
    // take almost half of it.
    EXPECT_NEAR(g.bars[0].rect.width(), 400.0 / 91, 1e-9);

    // One speed: one bar, no last label.
    g = SpeedRampGeometry::layout(plan(0.7, 0.7, 0.05), 0.7, 440, 84);
    ASSERT_EQ(g.bars.size(), 1U);
    EXPECT_FALSE(g.last);
    EXPECT_EQ(g.accessibleValue, "1 steps from 70% to 70%");
    // Too small to draw in: bars keep a minimum size.
    g = SpeedRampGeometry::layout(plan(0.3, 1.2, 0.01), std::nullopt, 20, 10);
    // At 20 by 10 the margins exceed the whole area, so the computed plot size would be negative;
    // the minimums keep each bar's rectangle valid.
    EXPECT_EQ(g.bars[0].rect.width(), 1);
    EXPECT_EQ(g.bars[0].rect.height(), 2);
}
