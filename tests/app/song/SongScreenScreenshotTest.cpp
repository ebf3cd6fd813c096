// The song screen as a user sees it, on a private X display: the fixture song with its tab drawn by
// the real notation page, a notice, and the controls area under it.

#include <QQuickItem>
#include <QQuickView>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/notation/TabController.h"
#include "tests/app/song/ScreenQmlHost.h"
#include "tests/app/song/SongScreenScene.h"
#include "tests/support/Screenshots.h"
#include "tests/support/WaitUntil.h"

namespace harmolade {
namespace {

TEST(SongScreenScreenshot, TheFixtureSongWithItsTab) {
    ASSERT_TRUE(test::onXDisplay()) << "run through run_under_xvfb.sh";
    test::SongScreenScene scene;
    const Song song = scene.addSong([](Song& s) { s.visibleTracks = std::vector<int>{0}; });
    test::SongScreenWindow window(scene.env(), song.id, 1100, 720);
    ASSERT_TRUE(window.showWithTab());
    QQuickView& view = window.view();
    SongScreen* screen = window.screen();
    EXPECT_EQ(screen->tab()->tracks().size(), 1u);
    screen->showNote(QStringLiteral("Tab synced to the recording"));

    const auto file = test::saveScreenshot(view, QStringLiteral("song-screen-fixture"));
    EXPECT_FALSE(file.empty());
}

}  // namespace
}  // namespace harmolade
