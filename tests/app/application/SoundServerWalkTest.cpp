// The tuner and the player on a JACK sound server that dies and comes back, through the whole
// application as `main` puts it together, on a real X display: a recording opened from the desktop,
// the tuner (Ctrl+Shift+U) hearing a tone a small JACK client plays into it, the server killed while
// the tuner listens and again while the song plays, what the player says and Space with no server,
// the server back and noticed, Space again, and closing the window. The window is touched only with keys and clicks.

#include <chrono>
#include <cmath>

#include <QElapsedTimer>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include "app/playback/StemPlayer.h"
#include "app/playback/TunerSheet.h"
#include "app/application/HarmoladeApplication.h"
#include "app/application/SingleInstance.h"
#include "app/song/SongScreen.h"
#include "app/song/transport/SongTransport.h"
#include "tests/app/application/AppWalk.h"
#include "tests/support/DummySoundServer.h"
#include "tests/support/JackToneClient.h"
#include "tests/support/MainThreadLateness.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(SoundServerWalk, TheTunerAndThePlayerLiveThroughTheSoundServerDyingAndComingBack) {
    ASSERT_TRUE(onXDisplay()) << "run through run_under_xvfb.sh";
    DummySoundServer sound(44100);
    ASSERT_TRUE(sound.running()) << sound.output().toStdString();
    TemporaryFolder files;
    qputenv("HARMOLADE_RESOURCES", QByteArray::fromStdString(makeWalkResourceFolder(files / "resources", {"htdemucs.onnx", "beat_this.onnx", "chordnet.onnx"}).string()));
    const fs::path recording = files / "Evening Practice.wav";
    ASSERT_TRUE(writeWalkRecording(recording));

    AssembledApplication app;
    QQuickWindow* window = app.start();
    ASSERT_NE(window, nullptr);
    window->resize(1280, 800);
    ASSERT_TRUE(skipToLibrary());
    SongScreen* screen = openRecording(*window, recording);
    ASSERT_NE(screen, nullptr);
    const QPointer<StemPlayer> player = screen->player();
    SongTransport* transport = screen->transport();

    // The tuner hears the A string played into the server.
    QTest::keyClick(window, Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return transport->tunerSheet() && transport->tunerSheet()->engine()->running(); }, 10s));
    TunerSheet* tuner = transport->tunerSheet();
    JackToneClient tone(110.0);
    ASSERT_TRUE(tone.ok());
    ASSERT_TRUE(tone.connectTo("^harmolade-tuner[^:]*:in$"));
    ASSERT_TRUE(waitUntil([&] { return tuner->hearing() && tuner->inTune(); }, 10s)) << tuner->statusText().toStdString();
    EXPECT_EQ(tuner->noteLetters(), "A");
    QQuickWindow* tunerWindow = shownText(tuner->statusText()) ? shownText(tuner->statusText())->window() : window;
    saveScreenshot(*tunerWindow, QStringLiteral("sound-server-1-tuner-hears-a"));

    // The server dies while the tuner listens: it goes back to listening, and closes promptly.
    MainThreadLateness lateness;
    sound.kill();
    ASSERT_TRUE(waitUntil([&] { return !tuner->hearing(); }, 3s));
    EXPECT_EQ(tuner->statusText(), "Play a string");
    saveScreenshot(*tunerWindow, QStringLiteral("sound-server-2-tuner-server-gone"));
    QTest::keyClick(tunerWindow, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !transport->showingTuner(); }, 5s));
    EXPECT_LT(lateness.worstMs(), MainThreadLateness::kHangMs);

    // Back, and the song plays; the server dies under it: stopped where it was.
    ASSERT_TRUE(sound.start()) << sound.output().toStdString();
    window->requestActivate();  // the tuner's window had the keys
    ASSERT_TRUE(waitUntil([&] { return window->isActive(); }, 5s));
    QTest::keyClick(window, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return player->isPlaying() && player->currentTime() > 1.0; }, 10s))
        << player->isPlaying() << " " << player->currentTime();
    MainThreadLateness whilePlaying;
    sound.kill();
    ASSERT_TRUE(waitUntil([&] { return !player->isPlaying(); }, 2s));
    const double kept = player->currentTime();
    // The player says why nothing plays, and Space changes nothing while no device answers.
    const QString noDevice = StemPlayer::outputUnavailableText();
    EXPECT_TRUE(waitUntil([&] { return shownText(noDevice) != nullptr; }, 2s)) << "nothing says why the song stopped";
    QTest::keyClick(window, Qt::Key_Space);
    spinEvents(500ms);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->currentTime(), kept);
    EXPECT_NE(shownText(noDevice), nullptr) << "Space with no server: nothing says why nothing plays";
    EXPECT_LT(whilePlaying.worstMs(), MainThreadLateness::kHangMs);  // before the screenshot, which holds the main thread itself
    saveScreenshot(*window, QStringLiteral("sound-server-3-player-server-gone"));

    // Back again: the player notices without being asked, and Space plays on from there.
    ASSERT_TRUE(sound.start()) << sound.output().toStdString();
    EXPECT_TRUE(waitUntil([&] { return shownText(noDevice) == nullptr; }, 3s)) << "the server's return goes unnoticed";
    QTest::keyClick(window, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return player->isPlaying() && player->currentTime() > kept + 0.5; }, 10s));
    EXPECT_LT(player->currentTime(), kept + 3);
    saveScreenshot(*window, QStringLiteral("sound-server-4-playing-again"));

    // Killed once more, and the window closed: promptly.
    MainThreadLateness closingWatch;
    sound.kill();
    ASSERT_TRUE(waitUntil([&] { return !player->isPlaying(); }, 2s));
    EXPECT_LT(closingWatch.worstMs(), MainThreadLateness::kHangMs);
    // A hang, not a slow close on a busy machine, is what fails here.
    QElapsedTimer closing;
    closing.start();
    window->close();
    spinEvents(200ms);
    EXPECT_LT(closing.elapsed(), 200 + MainThreadLateness::kHangMs);
}
