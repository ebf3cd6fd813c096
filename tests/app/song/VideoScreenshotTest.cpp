// A video song as a user sees it on the song screen, on a private X display: the tab drawn by the real
// notation page, the video column beside it playing the stand-in player page served from 127.0.0.1,
// and the video controls row under them with the speed list open.

#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/song/video/SongVideo.h"
#include "app/web/YouTubeVideoController.h"
#include "core/WholeFile.h"
#include "tests/app/song/ScreenQmlHost.h"
#include "tests/app/song/SongScreenScene.h"
#include "tests/app/web/FakeVideoInterface.h"
#include "tests/support/CollectedWarnings.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/Screenshots.h"
#include "tests/support/WaitUntil.h"

namespace harmolade {
namespace {

using namespace std::chrono_literals;
using Reply = test::FakeHttpServer::Reply;

TEST(VideoScreenshot, AVideoSongWithTheSpeedListOpen) {
    ASSERT_TRUE(test::onXDisplay()) << "run through run_under_xvfb.sh";
    test::CollectedWarnings warnings;
    test::FakeHttpServer server;
    const auto clip = readWholeFile(test::fixturesDir() / "video" / "clip.webm");
    ASSERT_TRUE(clip);
    server.route("GET", "/iframe_api", Reply::text(test::kFakeVideoInterface, 200, "text/javascript"));
    server.route("GET", "/clip.webm", Reply::text(QByteArray::fromStdString(*clip), 200, "video/webm"));
    server.route("GET", "/frame.html", Reply::text("<!doctype html><p>player frame</p>", 200, "text/html"));

    test::SongScreenScene scene;
    const Song song = scene.addSong(
        [](Song& s) {
            s.title = "A Video Song";
            s.audioFileName.clear();
            s.youtubeID = "dQw4w9WgXcQ";
            s.stemsReady = false;
            s.visibleTracks = std::vector<int>{0};
        },
        {});
    SongScreenEnv env = scene.env();
    env.makeVideo = [&server] {
        YouTubeVideoController::Setup setup;
        setup.iframeAPI = server.url(QStringLiteral("/iframe_api"));
        setup.applicationID = QStringLiteral("org.harmolade.Harmolade");
        return std::make_unique<YouTubeVideoController>(std::move(setup));
    };
    test::SongScreenWindow window(env, song.id, 1100, 620);
    ASSERT_TRUE(window.loaded());
    QQuickView& view = window.view();
    SongScreen& screen = *window.screen();
    window.show();

    YouTubeVideoController& video = *screen.video();
    ASSERT_TRUE(test::waitUntil([&] { return video.rates().size() == 4; }, 30s)) << "the player never said it was ready";
    ASSERT_TRUE(window.waitForTab());
    ASSERT_TRUE(test::waitUntil([&] { return scene.stored(song.id).videoDuration.has_value(); }, 5s));
    EXPECT_NEAR(*scene.stored(song.id).videoDuration, 4.0, 0.1);

    // The speed goes to the page, which reports it back; the notation page follows.
    SongVideo& part = *screen.songVideo();
    part.setVideoRate(0.5F);
    ASSERT_TRUE(test::waitUntil([&] { return video.rate() == 0.5F; }, 5s));
    EXPECT_EQ(part.speedLook().full.text, "50%");
    EXPECT_NEAR(part.videoBottom(), 44 + 270, 1);  // under the song screen's 44-point toolbar
    part.videoSpeedButtonTapped();
    test::spinEvents(300ms);

    const auto file = test::saveScreenshot(view, QStringLiteral("video-song-speed-list"));
    EXPECT_FALSE(file.empty());
    // The stand-in server speaks plain HTTP, which the page's engine remarks on; QML must say nothing.
    QStringList messages = warnings.messages();
    messages.removeIf([](const QString& m) { return m.startsWith(QStringLiteral("Mixed Content:")); });
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

}  // namespace
}  // namespace harmolade
