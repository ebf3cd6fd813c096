// The guided tour on the tutorial song: which step runs where, what completes each step and what it
// is measured against, the bubble's texts, "Show me", skipping and finishing.

#include <gtest/gtest.h>

#include "app/notation/TabController.h"
#include "app/playback/StemPlayer.h"
#include "app/practice/CoachTargets.h"
#include "app/song/SongSettings.h"
#include "app/song/layout/SongLayout.h"
#include "app/song/tour/SongTour.h"
#include "app/song/transport/SongTransport.h"
#include "tests/app/song/TransportScene.h"

namespace harmolade {
namespace {

using Step = Tutorial::Step;
using test::TransportScene;


AnalyticsProperties withEnvironment(AnalyticsProperties properties) {
    properties["environment"] = std::string("production");
    return properties;
}

class SongTourTest : public ::testing::Test {
protected:
    // Opens the tutorial song (bars 0–7 in the tracker) with "tutorial.step" at `step`.
    void openTutorial(int step) {
        scene.settings.setValue(keys::tutorialStep, step);
        const Song song = scene.addLongSong([](Song& s) { s.id = Tutorial::songID(); });
        screen = scene.openWithBars(song, TransportScene::repeatedBars());
        TransportScene::settle();
        scene.analytics.sink->clear();
    }
    SongTour& tour() { return *screen->tour(); }
    int stepSetting() const { return scene.settings.value(keys::tutorialStep); }
    std::vector<std::string> events() const { return scene.analytics.events(); }
    // The page reports bars selected.
    void select(int first, int last) {
        scene.page().post(R"({"type":"selection","firstBar":)" + std::to_string(first) + R"(,"lastBar":)" +
                          std::to_string(last) + "}");
    }
    void markTricky(int first, int last) {
        Song changed = scene.stored(screen->song().id);
        changed.markTricky(first, last, std::nullopt, scene.scheduler.now());
        scene.save(changed);
        TransportScene::settle();
    }

    TransportScene scene;
    std::unique_ptr<SongScreen> screen;
};

TEST_F(SongTourTest, OnlyTheTutorialSongShowsARunningStep) {
    struct Case {
        int setting;
        std::optional<Step> step;
    };
    for (const Case c : {Case{0, Step::play}, Case{2, Step::select}, Case{6, Step::sync}, Case{7, std::nullopt},
                         Case{-1, std::nullopt}, Case{1000, std::nullopt}}) {
        SCOPED_TRACE(c.setting);
        TransportScene each;
        each.settings.setValue(keys::tutorialStep, c.setting);
        auto opened = each.open(each.addLongSong([](Song& s) { s.id = Tutorial::songID(); }).id);
        EXPECT_EQ(opened->tour()->currentTourStep(), c.step);
    }

    // Another song never shows the tour, whatever the setting holds.
    TransportScene other;
    other.settings.setValue(keys::tutorialStep, 2);
    other.addLongSong([](Song& s) { s.id = Tutorial::songID(); });
    auto elsewhere = other.open(other.addLongSong().id);
    EXPECT_FALSE(elsewhere->tour()->currentTourStep());
}

TEST_F(SongTourTest, EachStepCompletesWhenTheUserDoesWhatItAsks) {
    openTutorial(0);
    screen->player()->play(false);
    EXPECT_EQ(stepSetting(), 1);
    screen->player()->pause();

    // Guitar with no guitar stem: the part plays in "other".
    screen->transport()->toggleMute(QStringLiteral("drums"));
    EXPECT_EQ(stepSetting(), 1);
    screen->transport()->toggleMute(QString::fromStdString(screen->partStemName()));
    EXPECT_EQ(stepSetting(), 2);

    select(1, 2);
    EXPECT_EQ(stepSetting(), 3);

    EXPECT_EQ(tour().coachBaseline(), (SongTour::Baseline{1.0F, 0}));
    (void)screen->player()->setRate(1.0F);
    EXPECT_EQ(stepSetting(), 3);
    (void)screen->player()->setRate(0.95F);
    EXPECT_EQ(stepSetting(), 4);

    markTricky(1, 2);
    EXPECT_EQ(stepSetting(), 5);

    EXPECT_EQ(events(), (std::vector<std::string>(5, "tutorial_step_done")));
    EXPECT_EQ(scene.analytics.lastProperties("tutorial_step_done"), withEnvironment({{"step", std::string("tricky")}}));
}

TEST_F(SongTourTest, SlowingDownIsMeasuredFromTheSpeedWhenTheStepBegan) {
    struct Case {
        float baseline;
        float rate;
        bool done;
    };
    for (const Case c : {Case{1.0F, 0.95F, true}, Case{0.8F, 0.85F, false}, Case{0.8F, 0.75F, true},
                         Case{1.2F, 1.0F, false}, Case{1.2F, 0.95F, true}}) {
        SCOPED_TRACE(testing::Message() << c.baseline << " → " << c.rate);
        TransportScene each;
        each.settings.setValue(keys::tutorialStep, 2);
        auto opened = each.openWithBars(each.addLongSong([](Song& s) { s.id = Tutorial::songID(); }),
                                        TransportScene::repeatedBars());
        (void)opened->player()->setRate(c.baseline);
        opened->settings().setTutorialStep(3);  // the step begins at this speed
        EXPECT_EQ(opened->tour()->coachBaseline().rate, c.baseline);
        (void)opened->player()->setRate(c.rate);
        EXPECT_EQ(each.settings.value(keys::tutorialStep), c.done ? 4 : 3);
    }
}

TEST_F(SongTourTest, TheTrickyStepCountsOpenSectionsAgainstItsStart) {
    openTutorial(3);
    markTricky(0, 0);
    EXPECT_EQ(stepSetting(), 3);
    screen->settings().setTutorialStep(4);
    EXPECT_EQ(tour().coachBaseline().tricky, 1);
    markTricky(0, 0);  // replaces the section it overlaps: still one
    EXPECT_EQ(stepSetting(), 4);
    markTricky(5, 6);
    EXPECT_EQ(stepSetting(), 5);
}

TEST_F(SongTourTest, ALateOrForeignCompletionDoesNothing) {
    openTutorial(2);
    tour().completeTutorialStep(Step::play);
    screen->player()->play(false);
    EXPECT_EQ(stepSetting(), 2);
    EXPECT_TRUE(events().empty());
}

TEST_F(SongTourTest, ClosingTheNavigatorCompletesOnlyTheTracksStep) {
    openTutorial(4);
    screen->layout()->setShowingNavigator(true);
    screen->layout()->setShowingNavigator(false);
    EXPECT_EQ(stepSetting(), 4);

    screen->settings().setTutorialStep(5);
    tour().showMe();  // opens the navigator
    EXPECT_TRUE(screen->layout()->showingNavigator());
    EXPECT_EQ(stepSetting(), 5);
    screen->layout()->setShowingNavigator(false);
    EXPECT_EQ(stepSetting(), 6);
    EXPECT_EQ(scene.analytics.lastProperties("tutorial_step_done"), withEnvironment({{"step", std::string("tracks")}}));
}

TEST_F(SongTourTest, TheBubblesTextsAreInDesktopWording) {
    openTutorial(0);
    struct Case {
        Step step;
        QString text;
    };
    const Case cases[] = {
        {Step::play, "Press play. The tab follows the band, and the cursor shows where they are."},
        {Step::muteGuitar, "This takes the guitar out of the mix. Click it, and that part is yours to play."},
        {Step::select,
         "Double-click a bar, then drag to take in a few more. Those bars loop until you click \u2715."},
        {Step::slowDown,
         "Too fast? Pick a slower speed here. Click and hold it for the speed trainer, which speeds up as you loop."},
        {Step::tricky,
         "Mark bars that need work. They're kept under the target at the top, with how much of the song you've "
         "learned."},
        {Step::tracks, "Jump to a section of the song here, or switch the part the tab shows."},
        {Step::sync,
         "On your own songs, if the tab drifts from the band, line it up from this menu: click the note you hear, or "
         "use the waveform."},
    };
    for (const auto& c : cases) EXPECT_EQ(tour().coachText(c.step), c.text);

    for (const auto& [instrument, phrase] : {std::pair{"bass", "the bass"}, std::pair{"drums", "the drums"},
                                             std::pair{"kazoo", "the guitar"}}) {
        screen->settings().setInstrumentRaw(QString::fromLatin1(instrument));
        EXPECT_TRUE(tour().coachText(Step::muteGuitar).startsWith(QStringLiteral("This takes ") + phrase + " out"))
            << instrument;
    }

    // The tricky text follows the selection: inside an open tricky section, or reaching out of it.
    markTricky(2, 4);
    select(2, 3);
    EXPECT_TRUE(tour().coachText(Step::tricky).startsWith("These bars are already marked tricky. Once you can play "
                                                          "them, click Got it."));
    select(3, 5);
    EXPECT_TRUE(tour().coachText(Step::tricky).startsWith("Mark bars that need work."));
}

TEST_F(SongTourTest, ShowMeLoopsTheNextBarsOpensTheSpeedsOrDoesNothing) {
    openTutorial(2);
    EXPECT_FALSE(tour().coachAction(Step::play));
    EXPECT_FALSE(tour().coachAction(Step::muteGuitar));
    EXPECT_FALSE(tour().coachAction(Step::tricky));

    // Near the end no bar lies in the next two seconds.
    screen->player()->seek(TransportScene::kLongSeconds - 1);
    tour().showMe();
    EXPECT_FALSE(screen->player()->loop());
    EXPECT_FALSE(screen->player()->isPlaying());

    // From 3 s (tab 3.5 s … 5.5 s: bars 1 and 2) the bars loop and play, which completes the step.
    screen->player()->seek(3.0);
    tour().showMe();
    EXPECT_TRUE(screen->player()->loop());
    EXPECT_TRUE(screen->player()->isPlaying());
    EXPECT_EQ(screen->tab()->selection(), BarSelection(1, 2));
    EXPECT_EQ(stepSetting(), 3);
    screen->player()->pause();

    tour().showMe();
    EXPECT_TRUE(screen->transport()->showingSpeeds());
}

TEST_F(SongTourTest, SkippingAndFinishingEndTheTourFor1000) {
    openTutorial(5);
    tour().skip();
    EXPECT_EQ(stepSetting(), 1000);
    EXPECT_EQ(scene.analytics.lastProperties("tutorial_ended"),
              withEnvironment({{"completed", false}, {"at_step", std::string("tracks")}}));
    EXPECT_FALSE(tour().currentTourStep());

    screen->settings().setTutorialStep(6);
    tour().finishTutorial();
    EXPECT_EQ(stepSetting(), 1000);
    EXPECT_EQ(scene.analytics.lastProperties("tutorial_ended"), withEnvironment({{"completed", true}}));
    EXPECT_EQ(screen->note(), "You're set. Add your own song with + in the library.");
}

TEST_F(SongTourTest, TheCoachMarkFollowsItsStepAndTarget) {
    openTutorial(0);
    EXPECT_EQ(tour().property("step").toInt(), 0);
    EXPECT_FALSE(tour().property("hasShowMe").toBool());
    EXPECT_FALSE(tour().property("target").isValid());  // no frame reported: a bubble without an arrow
    screen->coachTargets()->setFrame(Step::play, QRectF(10, 20, 40, 40));
    EXPECT_EQ(tour().property("target").toRectF(), QRectF(10, 20, 40, 40));

    // Full screen hides the coach mark; the step keeps running.
    EXPECT_TRUE(tour().showsCoachMark());
    screen->layout()->setFullScreen(true);
    EXPECT_FALSE(tour().showsCoachMark());
    screen->player()->play(false);
    EXPECT_EQ(stepSetting(), 1);
    screen->player()->pause();
    screen->layout()->setFullScreen(false);
    EXPECT_TRUE(tour().showsCoachMark());

    screen->settings().setTutorialStep(2);
    EXPECT_EQ(tour().property("step").toInt(), 2);
    EXPECT_TRUE(tour().property("hasShowMe").toBool());
    EXPECT_FALSE(tour().property("target").isValid());
    screen->settings().setTutorialStep(1000);
    EXPECT_FALSE(tour().showsCoachMark());
    EXPECT_EQ(tour().property("step").toInt(), -1);
    EXPECT_EQ(tour().property("coachText").toString(), "");
}

}  // namespace
}  // namespace harmolade
