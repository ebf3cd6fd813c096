// A new user's first song, through the whole application as `main` puts it together, on a real X
// display and a real sound server: an empty home, "Skip sign-in", the instrument question, a
// recording opened from the desktop, the song playing its original while the stems and the analysis
// are made, a Guitar Pro file opened the same way and given to the song, then Space, "l" and "["
// on the song screen, and closing the window. The window is touched only with keys and clicks;
// the state objects are only read.

#include <chrono>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/notation/ArrivingTabPrompt.h"
#include "app/notation/TabController.h"
#include "app/playback/StemPlayer.h"
#include "app/shell/SongLibrary.h"
#include "app/application/HarmoladeApplication.h"
#include "app/application/SingleInstance.h"
#include "app/song/SongScreen.h"
#include "shared/AppPaths.h"
#include "tests/app/application/AppWalk.h"
#include "tests/support/CollectedWarnings.h"
#include "tests/support/DummySoundServer.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

nlohmann::json songJson(const std::string& id) {
    std::ifstream in(paths::songsRoot() / id / "song.json");
    return nlohmann::json::parse(in, nullptr, false);
}

TEST(FirstSongTest, ANewUserOpensARecordingAndATabAndPractises) {
    ASSERT_TRUE(onXDisplay()) << "run through run_under_xvfb.sh";
    ASSERT_FALSE(fs::exists(paths::songsRoot())) << "the home is not empty";
    DummySoundServer sound(44100);
    ASSERT_TRUE(sound.running()) << sound.output().toStdString();

    TemporaryFolder files;
    // The build's tiny networks as the bundled ones: the four-stem separation model and the two
    // analysis models.
    qputenv("HARMOLADE_RESOURCES",
            QByteArray::fromStdString(
                makeWalkResourceFolder(files / "resources", {"htdemucs.onnx", "beat_this.onnx", "chordnet.onnx"})
                    .string()));
    const fs::path recording = files / "Evening Practice.wav";
    ASSERT_TRUE(writeWalkRecording(recording));
    CollectedWarnings warnings;

    AssembledApplication app;
    QQuickWindow* window = app.start();
    ASSERT_NE(window, nullptr);
    HarmoladeApplication& harmolade = app.harmolade;
    window->resize(1280, 800);
    ASSERT_FALSE(saveScreenshot(*window, QStringLiteral("first-song-1-sign-in")).empty());

    QQuickItem* skip = shownButton(QStringLiteral("Skip sign-in"));
    ASSERT_NE(skip, nullptr);
    click(*skip);
    // The question of what the user plays, a sheet of its own over the window.
    ASSERT_TRUE(waitUntil([&] { return shownButton(QStringLiteral("Guitar")) != nullptr; }, 20s));
    QQuickItem* guitar = shownButton(QStringLiteral("Guitar"));
    saveScreenshot(*guitar->window(), QStringLiteral("first-song-2-instrument"));
    QQuickWindow* question = guitar->window();
    ASSERT_TRUE(answerInstrumentQuestion(*question)) << "the question of what the user plays was not answered";

    // The recording, opened from the desktop, becomes a song that opens on its original recording
    // while the stems and the analysis are made.
    QElapsedTimer sinceOpening;
    sinceOpening.start();
    SongScreen* screen = openRecording(*window, recording);
    ASSERT_NE(screen, nullptr);
    const auto stemNames = [&] { return screen ? screen->player()->stemNames() : std::vector<std::string>{}; };
    const double secondsToOriginal = static_cast<double>(sinceOpening.elapsed()) / 1000;
    EXPECT_EQ(stemNames(), std::vector<std::string>{"original"});
    EXPECT_NEAR(screen->player()->duration(), kWalkRecordingSeconds, 0.05);
    saveScreenshot(*window, QStringLiteral("first-song-3-original"));

    ASSERT_TRUE(waitUntil([&] { return stemNames().size() == 4; }, 180s));
    const double secondsToStems = static_cast<double>(sinceOpening.elapsed()) / 1000;
    saveScreenshot(*window, QStringLiteral("first-song-4-stems"));
    const fs::path songFolder = paths::songsRoot() / screen->song().id.toString();
    ASSERT_TRUE(waitUntil([&] { return fs::exists(songFolder / "analysis.json"); }, 180s));
    const double secondsToAnalysis = static_cast<double>(sinceOpening.elapsed()) / 1000;
    // The pipeline's own cost with the tiny networks, as shares of the recording's length.
    std::cout << "From opening the recording: playable original " << secondsToOriginal << " s ("
              << secondsToOriginal / kWalkRecordingSeconds << " of its length), stems ready " << secondsToStems << " s ("
              << secondsToStems / kWalkRecordingSeconds << "), analysis ready " << secondsToAnalysis << " s ("
              << secondsToAnalysis / kWalkRecordingSeconds << ")" << std::endl;

    // A Guitar Pro file opened the same way: the question that follows gives it to the song.
    ASSERT_TRUE(openFromDesktop(fixturesDir() / "guitar-pro" / "alphatab.gp"));
    ASSERT_TRUE(waitUntil([&] { return harmolade.arrivingTab().asking(); }, 30s));
    QQuickItem* choose = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (choose = shownButton(QStringLiteral("Choose a song…"))) != nullptr; }));
    saveScreenshot(*window, QStringLiteral("first-song-5-tab-question"));
    click(*choose);
    QQuickItem* songRow = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (songRow = shownButton(QStringLiteral("Evening Practice"))) != nullptr; }));
    saveScreenshot(*window, QStringLiteral("first-song-6-tab-song-list"));
    click(*songRow);
    // The song opens again, now with its tab.
    ASSERT_TRUE(waitUntil([&] {
        screen = window->findChild<SongScreen*>();
        return screen && !screen->tab()->tracks().empty() && screen->contentMode() == SongContentMode::tab &&
               screen->player()->stemNames().size() == 4;
    }, 60s));
    const QPointer<StemPlayer> player = screen->player();
    spinEvents(1s);
    saveScreenshot(*window, QStringLiteral("first-song-7-tab"));

    // Space plays: the position moves. The tab has one bar, two seconds long.
    QTest::keyClick(window, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return player->isPlaying() && player->currentTime() > 0.3; }, 20s));

    // "l" loops the bar under the play position.
    QTest::keyClick(window, 'l');
    ASSERT_TRUE(waitUntil([&] { return player->loop().has_value() && screen->tab()->selection().has_value(); }));
    const int loopedBar = screen->tab()->selection()->first();
    EXPECT_EQ(screen->tab()->selection()->last(), loopedBar);
    saveScreenshot(*window, QStringLiteral("first-song-8-playing-loop"));
    // Round the loop at least once: through the bar's end and back to its start.
    const StemPlayer::LoopRange loop = *player->loop();
    bool nearEnd = false;
    ASSERT_TRUE(waitUntil([&] {
        const double now = player->currentTime();
        nearEnd = nearEnd || now > loop.upper - 0.1 * (loop.upper - loop.lower);
        return nearEnd && now < loop.lower + 0.5 * (loop.upper - loop.lower);
    }, 20s)) << loop.lower << "…" << loop.upper;

    // "[" slows down by a step.
    QTest::keyClick(window, '[');
    ASSERT_TRUE(waitUntil([&] { return shownText(QStringLiteral("95%")) != nullptr; }));
    EXPECT_FLOAT_EQ(player->rate(), 0.95F);
    saveScreenshot(*window, QStringLiteral("first-song-9-loop-slower"));

    // Closing the window stops the player and leaves the practice in the song's record.
    const std::string songId = screen->song().id.toString();
    window->close();
    ASSERT_TRUE(waitUntil([&] { return !player || !player->isPlaying(); }));
    spinEvents(500ms);
    const nlohmann::json stored = songJson(songId);
    ASSERT_TRUE(stored.is_object());
    EXPECT_TRUE(stored.contains("lastPlayedAt"));
    ASSERT_TRUE(stored.contains("playedBars")) << stored.dump();
    const auto played = stored["playedBars"].get<std::vector<int>>();
    EXPECT_NE(std::find(played.begin(), played.end(), loopedBar), played.end()) << stored["playedBars"].dump();
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join('\n').toStdString();
}

}  // namespace
