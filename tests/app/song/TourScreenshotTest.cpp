// The tutorial song at the tour's first step, as a user sees it on a private X display: the tab drawn
// by the real notation page, the player panel, and the coach mark pointing at the play button.

#include <QQuickItem>
#include <QQuickView>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/practice/CoachTargets.h"
#include "app/practice/Tutorial.h"
#include "tests/app/song/ScreenQmlHost.h"
#include "tests/app/song/SongScreenScene.h"
#include "tests/support/Screenshots.h"
#include "tests/support/WaitUntil.h"

namespace harmolade {
namespace {

using namespace std::chrono_literals;

TEST(TourScreenshot, TheTutorialSongAtThePlayStep) {
    ASSERT_TRUE(test::onXDisplay()) << "run through run_under_xvfb.sh";
    test::SongScreenScene scene;
    scene.settings.setValue(keys::tutorialStep, 0);
    const Song song = scene.addSong([](Song& s) {
        s.id = Tutorial::songID();
        s.title = std::string(Tutorial::songTitle);
        s.visibleTracks = std::vector<int>{0};
    });
    test::SongScreenWindow window(scene.env(), song.id, 1100, 720);
    ASSERT_TRUE(window.showWithTab());
    QQuickView& view = window.view();
    SongScreen* screen = window.screen();
    ASSERT_TRUE(test::waitUntil([&] { return screen->coachTargets()->frame(Tutorial::Step::play).has_value(); }, 5s));
    test::spinEvents(500ms);  // the bubble fades in

    EXPECT_FALSE(test::saveScreenshot(view, QStringLiteral("tour-play-step")).empty());
}

}  // namespace
}  // namespace harmolade
