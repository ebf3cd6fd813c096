// Pictures of the song screen's layout on a private X display, for the closing note: the fixture
// song with its tab drawn by the real notation page and the practice panel open, at 999 points wide
// (the panel floats over the tab) and at 1400 (it stands beside it); and the same song in full screen
// with its control capsule.

#include <QQuickItem>
#include <QQuickView>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/song/layout/SongLayout.h"
#include "tests/app/song/ScreenQmlHost.h"
#include "tests/app/song/SongScreenScene.h"
#include "tests/support/Screenshots.h"
#include "tests/support/WaitUntil.h"

namespace harmolade {
namespace {

TEST(SongLayoutScreenshot, PracticeBesideAndOverTheTabAndFullScreen) {
    ASSERT_TRUE(test::onXDisplay()) << "run through run_under_xvfb.sh";
    test::SongScreenScene scene;
    const Song song = scene.addSong([](Song& s) {
        s.title = "Fixture Song";
        s.visibleTracks = std::vector<int>{0};
        s.playedBars = std::set<std::int64_t>{0, 1, 2};
        s.trickySections = std::vector<TrickySection>{
            {Uuid::random(), 1, 2, std::string("Verse"), Date{}, std::nullopt, 3, 0.75F}};
    });
    test::SongScreenWindow window(scene.env(), song.id, 999, 720);
    ASSERT_TRUE(window.showWithTab());
    QQuickView& view = window.view();
    SongScreen* screen = window.screen();
    test::SongScreenScene::settle();
    screen->layout()->setShowingPractice(true);

    EXPECT_EQ(screen->layout()->sidePanel(), SongLayout::SidePanel::floating);
    test::spinEvents(std::chrono::milliseconds(600));
    EXPECT_FALSE(test::saveScreenshot(view, QStringLiteral("song-layout-practice-999")).empty());

    view.resize(1400, 720);
    ASSERT_TRUE(test::waitUntil([&] { return screen->layout()->sidePanel() == SongLayout::SidePanel::beside; }));
    test::spinEvents(std::chrono::milliseconds(600));
    EXPECT_FALSE(test::saveScreenshot(view, QStringLiteral("song-layout-practice-1400")).empty());

    screen->layout()->setFullScreen(true);
    screen->showNote(QStringLiteral("Tab synced to the recording"));
    test::spinEvents(std::chrono::milliseconds(600));
    EXPECT_FALSE(test::saveScreenshot(view, QStringLiteral("song-layout-full-screen")).empty());
}

}  // namespace
}  // namespace harmolade
