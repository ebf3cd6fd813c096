// Pictures of the transport row's controls and the transport's sheets on a private X display, for
// the closing note: the four controls in full and compact form, the speed list, the pitch menu, the
// speed trainer and the tuner.

#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/playback/StemPlayer.h"
#include "app/song/SongSettings.h"
#include "app/song/transport/SongTransport.h"
#include "tests/app/song/TransportHost.h"
#include "tests/app/song/TransportScene.h"
#include "tests/support/Screenshots.h"
#include "tests/support/WaitUntil.h"

namespace harmolade {
namespace {

using test::TransportHost;

TEST(TransportScreenshots, TheControlsTheirListsAndTheSheets) {
    ASSERT_TRUE(test::onXDisplay()) << "run through run_under_xvfb.sh";
    test::TransportScene scene;
    const Song song = scene.addLongSong([](Song& s) { s.visibleTracks = std::vector<int>{0}; });
    auto screen = scene.openWithBars(song, test::TransportScene::repeatedBars());
    // A tab tuned a whole step down, playing at 75 % with bars 5 and 6 looping and the count-in on.
    scene.page().post(R"({"type":"loaded","tracks":[{"index":0,"name":"Guitar","tuning":[62,57,53,48,43,38]}]})");
    SongTransport& transport = *screen->transport();
    screen->player()->setRate(0.75F);
    screen->player()->seek(12.5);
    transport.loopBars(4, 5);
    screen->player()->pause();
    screen->settings().setCountIn(true);

    TransportHost host(*screen, 560, 150);
    EXPECT_FALSE(test::saveScreenshot(host.view(), QStringLiteral("transport-controls")).empty());

    // A row shows one form of each control; only the shown speed button opens its list.
    host.find<QQuickItem>("narrowSpeed")->setVisible(false);
    host.resize(560, 560);
    transport.speedButtonTapped();
    ASSERT_TRUE(test::waitUntil([&] { return host.find<QObject>("speedList")->property("opened").toBool(); }));
    EXPECT_FALSE(test::saveScreenshot(host.view(), QStringLiteral("transport-speed-list")).empty());
    transport.setShowingSpeeds(false);
    host.find<QQuickItem>("narrowSpeed")->setVisible(true);

    TransportHost::click(*host.find<QQuickItem>("pitch"));
    ASSERT_TRUE(test::waitUntil([&] { return host.find<QObject>("pitchMenu")->property("opened").toBool(); }));
    host.resize(560, 620);
    EXPECT_FALSE(test::saveScreenshot(host.view(), QStringLiteral("transport-pitch-menu")).empty());
    QMetaObject::invokeMethod(host.find<QObject>("pitchMenu"), "close");

    transport.showSpeedTrainer();
    auto sheetWindow = [&](const char* loader) {
        return qobject_cast<QQuickWindow*>(qvariant_cast<QObject*>(host.find<QObject>(loader)->property("item")));
    };
    ASSERT_TRUE(test::waitUntil([&] { return sheetWindow("trainerSheet") != nullptr; }));
    EXPECT_FALSE(test::saveScreenshot(*sheetWindow("trainerSheet"), QStringLiteral("transport-speed-trainer")).empty());
    transport.setShowingTrainer(false);

    transport.openTuner();
    ASSERT_TRUE(test::waitUntil([&] { return sheetWindow("tunerSheet") != nullptr; }));
    EXPECT_FALSE(test::saveScreenshot(*sheetWindow("tunerSheet"), QStringLiteral("transport-tuner")).empty());
    transport.setShowingTuner(false);
}

}  // namespace
}  // namespace harmolade
