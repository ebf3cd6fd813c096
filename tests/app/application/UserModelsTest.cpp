// A fresh install without network files, through the whole application as `main` puts it together,
// on a real X display and a real sound server: the song plays its original, and the song screen
// says which files to put into the user's models folder. Files put there are found by "Try again"
// without a restart. The window is touched only with clicks; the state objects are only read.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include "app/playback/StemPlayer.h"
#include "app/application/HarmoladeApplication.h"
#include "app/application/SingleInstance.h"
#include "app/song/SongScreen.h"
#include "app/song/transport/PlayerPreparation.h"
#include "app/song/transport/SongTransport.h"
#include "shared/AppPaths.h"
#include "tests/app/application/AppWalk.h"
#include "tests/support/DummySoundServer.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const QString kNoSeparationModel = QStringLiteral(
    "Couldn't split this song: put htdemucs_6s.onnx or htdemucs.onnx into ~/.local/share/Harmolade/Models.");
const QString kNoAnalysisModels = QStringLiteral(
    "Couldn't find the chords in this song: put beat_this.onnx and chordnet.onnx into ~/.local/share/Harmolade/Models.");

void copyTinyModels(const std::vector<const char*>& models) {
    fs::create_directories(paths::modelsFolder());
    for (const char* model : models) fs::copy_file(fs::path(HARMOLADE_TINY_MODELS) / model, paths::modelsFolder() / model);
}

}  // namespace

TEST(UserModelsTest, WithoutNetworkFilesTheSongScreenSaysWhereToPutThemAndTryAgainFindsThem) {
    ASSERT_TRUE(onXDisplay()) << "run through run_under_xvfb.sh";
    ASSERT_FALSE(fs::exists(paths::modelsFolder())) << "the home is not empty";
    DummySoundServer sound(44100);
    ASSERT_TRUE(sound.running()) << sound.output().toStdString();

    // An install whose resources hold no network file.
    TemporaryFolder files;
    qputenv("HARMOLADE_RESOURCES", QByteArray::fromStdString(makeWalkResourceFolder(files / "resources", {}).string()));
    const fs::path recording = files / "Evening Practice.wav";
    ASSERT_TRUE(writeWalkRecording(recording));

    AssembledApplication app;
    QQuickWindow* window = app.start();
    ASSERT_NE(window, nullptr);
    window->resize(1280, 800);
    ASSERT_TRUE(skipToLibrary());

    // The recording opens on its original; the note under the player says what to do.
    SongScreen* screen = openRecording(*window, recording);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->player()->stemNames(), std::vector<std::string>{"original"});
    ASSERT_TRUE(waitUntil([&] { return shownText(kNoSeparationModel) != nullptr; }, 60s))
        << "the note says: " << screen->transport()->preparation()->noteText().toStdString();
    saveScreenshot(*window, QStringLiteral("user-models-1-no-separation-model"));

    // The chords, chosen from the toolbar's content-mode menu, say the same for the analysis.
    QQuickItem* modeMenu = shownNamed(QStringLiteral("contentModeToolbarItem"));
    ASSERT_NE(modeMenu, nullptr);
    click(*modeMenu);
    QQuickItem* chordsMode = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (chordsMode = shownNamed(QStringLiteral("mode_chords"))) != nullptr; }));
    click(*chordsMode);
    ASSERT_TRUE(waitUntil([&] { return shownText(kNoAnalysisModels) != nullptr; }, 60s));
    saveScreenshot(*window, QStringLiteral("user-models-2-no-analysis-models"));

    // The user puts the files into the folder the screen named, and tries again: no restart.
    copyTinyModels({"htdemucs.onnx", "beat_this.onnx", "chordnet.onnx"});
    QQuickItem* chordsAgain = shownNamed(QStringLiteral("chordStatusRetry"));
    ASSERT_NE(chordsAgain, nullptr);
    ASSERT_NE(shownNamed(QStringLiteral("noteTryAgain")), nullptr) << "the note under the player offers to try again";
    click(*chordsAgain);
    // Trying the chords again may start the preparation over, stems first, by the time the note's own
    // button is clicked (on a busy machine): the stems must come either way.
    if (QQuickItem* stemsAgain = shownNamed(QStringLiteral("noteTryAgain"))) click(*stemsAgain);

    const fs::path songFolder = paths::songsRoot() / screen->song().id.toString();
    ASSERT_TRUE(waitUntil([&] { return fs::exists(songFolder / "analysis.json"); }, 180s));
    ASSERT_TRUE(waitUntil([&] { return shownNamed(QStringLiteral("chordGrid")) != nullptr; }, 30s));
    ASSERT_TRUE(waitUntil([&] { return screen->player()->stemNames().size() == 4; }, 180s));
    EXPECT_EQ(shownText(kNoSeparationModel), nullptr);
    spinEvents(500ms);
    saveScreenshot(*window, QStringLiteral("user-models-3-found"));
    window->close();
    spinEvents(200ms);
    qunsetenv("HARMOLADE_RESOURCES");
}
