// Pictures of the player panel on a private X display, for the closing note: open with the mix (one
// stem soloed, one muted, a loop, tricky spans, section notches and sync points), collapsed, and the
// preparation status with its progress and its failure.

#include <QQuickItem>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/notation/TabController.h"
#include "app/playback/StemPlayer.h"
#include "app/preparation/SongPreparer.h"
#include "app/song/SongSettings.h"
#include "app/song/transport/PlayerPreparation.h"
#include "app/song/transport/SongTransport.h"
#include "tests/app/song/TransportHost.h"
#include "tests/app/song/TransportScene.h"
#include "tests/support/Screenshots.h"
#include "tests/support/WaitUntil.h"

namespace harmolade {
namespace {

using test::TransportHost;

TrickySection tricky(int first, int last) {
    return {Uuid::random(), first, last, std::nullopt, Date{}, std::nullopt, 0, std::nullopt};
}

TEST(PlayerPanelScreenshots, OpenWithTheMixCollapsedAndPreparing) {
    ASSERT_TRUE(test::onXDisplay()) << "run through run_under_xvfb.sh";
    test::TransportScene scene;
    const Song song = scene.addLongSong([](Song& s) { s.trickySections = std::vector{tricky(4, 5), tricky(17, 18)}; },
                                        {"vocals", "guitar", "piano", "other", "bass", "drums"});
    auto screen = scene.open(song.id);
    std::vector<SyncPoint> points;
    for (int i = 0; i < 8; ++i) points.push_back(SyncPoint::make(3.0 + i * 6, 3.5 + i * 6, std::nullopt, i % 3 != 0));
    screen->tab()->setTimeMap(TabTimeMap(points, 0.5));
    scene.loadTabWithSections(25);
    SongTransport& transport = *screen->transport();
    transport.setShowingMix(true);
    transport.toggleSolo(QStringLiteral("guitar"));
    transport.toggleMute(QStringLiteral("drums"));
    transport.panel()->setVolume(QStringLiteral("bass"), 1.3);
    transport.loopBars(12, 13);
    screen->player()->pause();
    screen->settings().setListenThenPlay(true);

    TransportHost host(*screen, TransportHost::kPlayerPanelHost, 1000, 360);
    host.find<QQuickItem>("preparationStatus")->setVisible(false);
    test::spinEvents(std::chrono::milliseconds(50));
    EXPECT_FALSE(test::saveScreenshot(host.view(), QStringLiteral("player-panel-mix")).empty());

    screen->setPlayerControlsCollapsed(true);
    host.resize(1000, 140);
    EXPECT_FALSE(test::saveScreenshot(host.view(), QStringLiteral("player-panel-collapsed")).empty());
    screen->setPlayerControlsCollapsed(false);

    // A song still being split: the status area before the preparer reports (its run is called off
    // here, since the fixture's separation fails at once), the note under the player, then the
    // preparer's failure in both.
    const Song preparing = scene.addLongSong([](Song& s) { s.stemsReady = false; });
    auto waiting = scene.open(preparing.id);
    scene.preparer->cancel(preparing.id);
    TransportHost status(*waiting, TransportHost::kPlayerPanelHost, 700, 260);
    ASSERT_FALSE(waiting->transport()->preparation()->failed());
    EXPECT_FALSE(test::saveScreenshot(status.view(), QStringLiteral("player-panel-preparing")).empty());
    waiting->transport()->preparation()->retryPreparation();
    ASSERT_TRUE(test::waitUntil([&] { return waiting->transport()->preparation()->failed(); }));
    test::spinEvents(std::chrono::milliseconds(50));
    EXPECT_FALSE(test::saveScreenshot(status.view(), QStringLiteral("player-panel-preparation-failed")).empty());
}

}  // namespace
}  // namespace harmolade
