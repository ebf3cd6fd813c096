// Adding a song while another plays, through the whole application as `main` puts it together, on a
// real X display and a real sound server, at the two window sizes the layout switches between: the
// recording handed over by a second start becomes a song that opens in place of the playing one, the
// playing one stops, and the new one plays at Space through the output the last one let go (no new
// client on the server). The window is touched only with keys; the state objects are only read.

#include <chrono>
#include <filesystem>
#include <string>

#include <QPointer>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include "app/application/HarmoladeApplication.h"
#include "app/playback/StemPlayer.h"
#include "app/playback/engine/JackOutput.h"
#include "app/song/SongScreen.h"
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

// The open song screen of the song with this title, once its player has the recording.
SongScreen* openScreenOf(QQuickWindow& window, const std::string& title) {
    for (SongScreen* screen : window.findChildren<SongScreen*>())
        if (screen->song().title == title && screen->player()->duration() > 0) return screen;
    return nullptr;
}

bool plays(const QPointer<StemPlayer>& player) { return player && player->isPlaying() && player->currentTime() > 0.3; }

TEST(SongSwitchWalk, ASongAddedWhileAnotherPlaysOpensInItsPlaceAndPlaysThroughTheSameOutput) {
    ASSERT_TRUE(onXDisplay()) << "run through run_under_xvfb.sh";
    DummySoundServer sound(44100);
    ASSERT_TRUE(sound.running()) << sound.output().toStdString();

    TemporaryFolder files;
    // No bundled networks: each song plays its recording.
    qputenv("HARMOLADE_RESOURCES", QByteArray::fromStdString(makeWalkResourceFolder(files / "resources", {}).string()));
    for (const char* name : {"First Tune", "Second Tune", "Third Tune"})
        ASSERT_TRUE(writeWalkRecording(files / (std::string(name) + ".wav")));
    CollectedWarnings warnings;

    AssembledApplication app;
    QQuickWindow* window = app.start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(skipToLibrary());
    window->resize(900, 600);

    ASSERT_TRUE(openFromDesktop(files / "First Tune.wav"));
    SongScreen* screen = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (screen = openScreenOf(*window, "First Tune")) != nullptr; }, 60s));
    QPointer<StemPlayer> player = screen->player();
    spinEvents(500ms);
    QTest::keyClick(window, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return plays(player); }, 20s));

    for (const auto& [size, next] : {std::pair{QSize(900, 600), "Second Tune"}, {QSize(1400, 900), "Third Tune"}}) {
        const std::string name = std::to_string(size.width()) + "x" + std::to_string(size.height());
        window->resize(size);
        spinEvents(300ms);
        saveScreenshot(*window, QString::fromStdString("song-switch-" + name + "-1-playing"));
        const auto clients = audio::JackOutput::clientsOpened();
        const QPointer<StemPlayer> playing = player;

        ASSERT_TRUE(openFromDesktop(files / (std::string(next) + ".wav")));
        ASSERT_TRUE(waitUntil([&] { return (screen = openScreenOf(*window, next)) != nullptr; }, 60s)) << next;
        player = screen->player();
        EXPECT_TRUE(!playing || !playing->isPlaying()) << "the song before still plays";
        EXPECT_EQ(audio::JackOutput::clientsOpened(), clients) << "the new song opened a client of its own";
        spinEvents(500ms);
        saveScreenshot(*window, QString::fromStdString("song-switch-" + name + "-2-opened"));

        QTest::keyClick(window, Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return plays(player); }, 20s)) << next << " does not play";
        EXPECT_EQ(audio::JackOutput::clientsOpened(), clients);
        EXPECT_FALSE(player->outputUnavailable());
        saveScreenshot(*window, QString::fromStdString("song-switch-" + name + "-3-next-playing"));
    }
    // Without networks each song's analysis fails, as it says; nothing else may warn.
    QStringList others = warnings.messages();
    others.removeIf([](const QString& message) { return message.startsWith(QStringLiteral("analysis failed")); });
    EXPECT_TRUE(others.isEmpty()) << others.join('\n').toStdString();
}

}  // namespace
