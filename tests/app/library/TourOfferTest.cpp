// The library window's ways into the guided tour: when "New here?" and the tour button show, what
// "Take the tour" and "Not now" do, and the prompt and button in the window itself.

#include <functional>
#include <memory>

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/practice/Instrument.h"
#include "app/practice/Tutorial.h"
#include "tests/app/library/LibraryScene.h"
#include "tests/app/library/LibraryWindowHost.h"
#include "tests/support/CollectedWarnings.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;

namespace {

// The fixed id is what makes this the tutorial song. A song with the same title and artist under
// another id does not count, as a test below shows.
Song addTutorialSong(LibraryScene& scene) {
    return scene.addSong("Swing Low", std::string(Tutorial::songArtist), 0,
                         [](Song& s) { s.id = Tutorial::songID(); });
}


// The prompt needs three things together: the tutorial song in the library, a step of -1 and an
// empty search. The button needs the song alone, so it stays while the tour runs and after it has
// ended.
TEST(TourOffer, ThePromptShowsOnlyBeforeTheTourWithTheSongAndNoSearch) {
    struct Case {
        const char* name;
        bool tutorialSong;
        // -1 is what the setting reads as before anything is stored, and 1000 is the value of an
        // ended tour. The odd 42 shows that any stored step other than -1 hides the prompt, not
        // just the known ones.
        int step;
        const char* query;
        bool prompt;
        bool button;
    };
    const std::vector<Case> cases = {
        {"a new library", true, -1, "", true, true},
        {"a search is typed", true, -1, "swing", false, true},
        {"the tour runs", true, 3, "", false, true},
        {"the tour ended", true, 1000, "", false, true},
        {"another value", true, 42, "", false, true},
        {"no tutorial song", false, -1, "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryScene scene;
        scene.addSong("Paper Lanterns", "The Tidewaters");
        if (c.tutorialSong) addTutorialSong(scene);
        // For -1 nothing is written, so those cases run on the setting's default, as a new library
        // does.
        if (c.step != -1) scene.settings.setValue(keys::tutorialStep, c.step);
        auto model = scene.makeModel();
        model->setQuery(QString::fromLatin1(c.query));
        EXPECT_EQ(model->tour()->showsPrompt(), c.prompt);
        EXPECT_EQ(model->tour()->showsButton(), c.button);
    }
}

// One model lives through all the changes, so the offer has to follow the library, the search and
// the settings by itself, without being made anew.
TEST(TourOffer, FollowsTheSongTheStepAndTheSearch) {
    LibraryScene scene;
    auto model = scene.makeModel();
    TourOffer* tour = model->tour();
    EXPECT_FALSE(tour->showsPrompt());
    int changes = 0;
    QObject::connect(tour, &TourOffer::changed, [&] { ++changes; });

    addTutorialSong(scene);
    EXPECT_TRUE(tour->showsPrompt());
    model->setQuery(QStringLiteral("s"));
    EXPECT_FALSE(tour->showsPrompt());
    model->setQuery(QString());
    EXPECT_TRUE(tour->showsPrompt());
    scene.settings.setValue(keys::tutorialStep, 0);
    EXPECT_FALSE(tour->showsPrompt());
    // Adding the song, typing, clearing the search and storing a step each flip the prompt, which
    // makes four. More signals than that are allowed, fewer would leave a view out of date.
    EXPECT_GE(changes, 4);

    ASSERT_TRUE(scene.library->remove(*scene.library->song(Tutorial::songID())));
    EXPECT_FALSE(tour->showsButton());
}

TEST(TourOffer, TakingTheTourStartsAtTheFirstStepOnTheTutorialSong) {
    LibraryScene scene;
    scene.addSong("Paper Lanterns", "The Tidewaters");
    const Song tutorial = addTutorialSong(scene);
    auto model = scene.makeModel();

    model->tour()->startTour();
    // The whole list is compared, so a second event or a repeated one would fail as well.
    EXPECT_EQ(scene.events(), (std::vector<std::string>{"tutorial_started"}));
    EXPECT_EQ(scene.settings.value(keys::tutorialStep), 0);
    EXPECT_EQ(model->selection(), idText(tutorial.id));
    EXPECT_FALSE(model->tour()->showsPrompt());

    // The tour button while a tour runs starts it over; also after it ended.
    for (const int step : {4, 1000}) {
        scene.settings.setValue(keys::tutorialStep, step);
        // Clears the selection left by the previous start; otherwise the check below would pass
        // even if startTour selected nothing.
        model->select(QString());
        model->tour()->startTour();
        EXPECT_EQ(scene.settings.value(keys::tutorialStep), 0);
        EXPECT_EQ(model->selection(), idText(tutorial.id));
    }
}

TEST(TourOffer, WithoutTheTutorialSongStartingOnlyReports) {
    LibraryScene scene;
    // Same title and artist but not the tutorial id, so it must not be taken for the tutorial
    // song. The start is still reported, while the step stays unset and nothing is selected.
    const Song lookalike = scene.addSong("Swing Low", std::string(Tutorial::songArtist), 0,
                                         [](Song& s) { s.stemsReady = false; });
    auto model = scene.makeModel();
    model->tour()->startTour();
    EXPECT_EQ(scene.events(), (std::vector<std::string>{"tutorial_started"}));
    EXPECT_EQ(scene.settings.value(keys::tutorialStep), -1);
    EXPECT_TRUE(model->selection().isEmpty());
}

TEST(TourOffer, NotNowHidesThePromptForGood) {
    LibraryScene scene;
    addTutorialSong(scene);
    {
        // The model lives in an inner scope and is gone before the settings are read again, as
        // after closing the app.
        auto model = scene.makeModel();
        model->tour()->notNow();
        EXPECT_FALSE(model->tour()->showsPrompt());
        EXPECT_TRUE(model->tour()->showsButton());
        // Declining is stored but not reported.
        EXPECT_TRUE(scene.events().empty());
    }
    // Writes the settings to disk, since the second Settings object below reads the file and not
    // this object's memory.
    scene.settings.sync();
    // A restart reads the same file.
    Settings again(QString::fromStdString((scene.folder / "Harmolade.conf").string()));
    EXPECT_EQ(again.value(keys::tutorialStep), Tutorial::tourEnded);
}

// The prompt and the button in the window, offscreen.
class TourPromptViewTest : public ::testing::Test {
protected:
    // Songs and the tour step are put in place before this call, so the window opens in the state
    // under test. It returns nothing because ASSERT needs a void function.
    void show() {
        scene_.settings.setValue(keys::playerInstrument, QStringLiteral("guitar"));
        model_ = scene_.makeModel();
        window_ = showLibraryView(engine_, *model_, scene_.commands);
        ASSERT_NE(window_, nullptr);
        spinEvents(30ms);
    }
    void TearDown() override {
        // The window goes before the model it shows, so its bindings never look at a destroyed
        // model. The short spin lets deferred deletions run, and their warnings are then counted
        // too.
        window_.reset();
        model_.reset();
        spinEvents(10ms);
        EXPECT_TRUE(warnings_.messages().isEmpty()) << warnings_.messages().join(QLatin1Char('\n')).toStdString();
    }
    // Walks the visual tree from the window's content. isVisible also takes hidden parents into
    // account, so null covers an item that doesn't exist as well as one the user can't see.
    QQuickItem* visibleItem(const char* name) {
        // A std::function because the walk calls itself by name, which a plain lambda held in auto
        // can't do.
        std::function<QQuickItem*(QQuickItem*)> walk = [&](QQuickItem* item) -> QQuickItem* {
            if (item->objectName() == QLatin1String(name) && item->isVisible()) return item;
            for (QQuickItem* child : item->childItems())
                if (QQuickItem* found = walk(child)) return found;
            return nullptr;
        };
        return walk(window_->contentItem());
    }

    // Declared first, so it is destroyed last and is still there while the other members go.
    CollectedWarnings warnings_;
    LibraryScene scene_;
    std::unique_ptr<LibraryViewModel> model_;
    QQmlEngine engine_;
    std::unique_ptr<QQuickWindow> window_;
};

TEST_F(TourPromptViewTest, NotNowRemovesThePromptAndKeepsTheButton) {
    addTutorialSong(scene_);
    show();
    ASSERT_NE(visibleItem("takeTour"), nullptr);
    ASSERT_NE(visibleItem("tourButton"), nullptr);
    QQuickItem* notNow = visibleItem("notNow");
    ASSERT_NE(notNow, nullptr);
    // Emits the button's signal by name, so the test depends on neither its position nor a
    // simulated mouse.
    QMetaObject::invokeMethod(notNow, "clicked");
    // The prompt may take a moment to leave the window, so its absence is waited for instead of
    // checked at once.
    EXPECT_TRUE(waitUntil([&] { return visibleItem("takeTour") == nullptr; }, 5s));
    EXPECT_NE(visibleItem("tourButton"), nullptr);
    EXPECT_EQ(scene_.settings.value(keys::tutorialStep), 1000);
}

TEST_F(TourPromptViewTest, TheTourButtonStartsTheTour) {
    const Song tutorial = addTutorialSong(scene_);
    // An ended tour is the state with a button but no prompt, and the button has to bring the step
    // back from 1000 to 0.
    scene_.settings.setValue(keys::tutorialStep, 1000);
    show();
    EXPECT_EQ(visibleItem("takeTour"), nullptr);
    QQuickItem* button = visibleItem("tourButton");
    ASSERT_NE(button, nullptr);
    QMetaObject::invokeMethod(button, "clicked");
    EXPECT_EQ(scene_.settings.value(keys::tutorialStep), 0);
    EXPECT_EQ(model_->selection(), idText(tutorial.id));
}

TEST_F(TourPromptViewTest, NeitherShowsWithoutTheTutorialSong) {
    // An ordinary song keeps the library from being empty, so what hides both items is the missing
    // tutorial song, and the empty pane asks the user to pick a song.
    scene_.addSong("Paper Lanterns", "The Tidewaters");
    show();
    EXPECT_EQ(visibleItem("takeTour"), nullptr);
    EXPECT_EQ(visibleItem("tourButton"), nullptr);
    EXPECT_EQ(model_->emptyTitle(), "Pick a song");
}

}  // namespace
