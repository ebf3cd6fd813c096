// A tab replaced from the desktop, through the whole application as `main` puts it together, on a
// real X display and a real sound server: a recording and its Guitar Pro file opened from the
// desktop, then a cut Guitar Pro file opened the same way for that song. The page says it can't read
// the cut file, the song's folder still holds the tab it had, and "Undo all fixes" in the Song menu
// brings it back. The window is touched only with clicks; the state objects are only read.

#include <chrono>
#include <iostream>
#include <string>

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include "app/notation/ArrivingTabPrompt.h"
#include "app/notation/TabController.h"
#include "app/shell/SongLibrary.h"
#include "app/song/SongScreen.h"
#include "app/song/layout/SongLayout.h"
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

// Opens a Guitar Pro file from the desktop and gives it to the song of this title, as the question
// that follows offers.
void giveTabFromDesktop(HarmoladeApplication& harmolade, const fs::path& tab, const QString& songTitle) {
    ASSERT_TRUE(openFromDesktop(tab));
    ASSERT_TRUE(waitUntil([&] { return harmolade.arrivingTab().asking(); }, 30s));
    QQuickItem* choose = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (choose = shownButton(QStringLiteral("Choose a song…"))) != nullptr; }));
    click(*choose);
    QQuickItem* row = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (row = shownButton(songTitle)) != nullptr; }));
    click(*row);
}

TEST(TabReplacementWalkTest, ACutTabOpenedFromTheDesktopLeavesTheSongsTabToComeBack) {
    ASSERT_TRUE(onXDisplay()) << "run through run_under_xvfb.sh";
    DummySoundServer sound(44100);
    ASSERT_TRUE(sound.running()) << sound.output().toStdString();
    TemporaryFolder files;
    // No network files: the song plays its original recording, and the machine's time goes to the tabs.
    qputenv("HARMOLADE_RESOURCES", QByteArray::fromStdString(makeWalkResourceFolder(files / "resources", {}).string()));
    const fs::path recording = files / "Evening Practice.wav";
    ASSERT_TRUE(writeWalkRecording(recording));
    const fs::path goodTab = fixturesDir() / "guitar-pro" / "alphatab.gp";
    const std::string earlier = readFile(goodTab);
    const std::string whole = readFile(fixturesDir() / "guitar-pro" / "practice-song.gp");
    const std::string cut = whole.substr(0, whole.size() / 2);
    const fs::path cutTab = files / "Evening Practice (download).gp";
    writeFile(cutTab, cut);

    QElapsedTimer walk;
    walk.start();
    const auto step = [&](const char* what) { std::cout << walk.elapsed() / 1000.0 << " s: " << what << std::endl; };
    AssembledApplication app;
    QQuickWindow* window = app.start();
    ASSERT_NE(window, nullptr);
    HarmoladeApplication& harmolade = app.harmolade;
    window->resize(1400, 900);
    ASSERT_TRUE(skipToLibrary());
    SongScreen* screen = openRecording(*window, recording);
    ASSERT_NE(screen, nullptr);
    const Uuid id = screen->song().id;
    step("the recording plays");
    const fs::path folder = paths::songsRoot() / id.toString();

    // The song's tab, read and drawn by the page.
    giveTabFromDesktop(harmolade, goodTab, QStringLiteral("Evening Practice"));
    ASSERT_TRUE(waitUntil([&] {
        screen = window->findChild<SongScreen*>();
        return screen && !screen->tab()->tracks().empty() && screen->contentMode() == SongContentMode::tab;
    }, 60s));
    ASSERT_EQ(readFile(folder / "tab.gp"), earlier);
    step("its tab is drawn");

    // The cut file for the same song: the page can't read it, and the tab the song had stays.
    giveTabFromDesktop(harmolade, cutTab, QStringLiteral("Evening Practice"));
    ASSERT_TRUE(waitUntil([&] {
        screen = window->findChild<SongScreen*>();
        return screen && screen->layout()->tabProblem() == QStringLiteral("This tab couldn't be read.");
    }, 60s));
    ASSERT_TRUE(waitUntil([&] { return shownText(QStringLiteral("This tab couldn't be read.")) != nullptr; }));
    step("the cut tab is refused");
    saveScreenshot(*window, QStringLiteral("tab-replacement-1-cut-tab"));
    const std::optional<Song> stored = harmolade.library().song(id);
    ASSERT_TRUE(stored);
    ASSERT_TRUE(stored->originalTabFileName) << "the tab the song had is gone";
    EXPECT_EQ(readFile(folder / *stored->originalTabFileName), earlier);
    EXPECT_EQ(readFile(folder / "tab.gp"), cut);

    // "Undo all fixes" in the toolbar's More menu, then its confirmation: the song's tab is back and drawn.
    QQuickItem* more = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (more = shownNamed(QStringLiteral("moreMenuButton"))) != nullptr; }));
    click(*more);
    QQuickItem* undo = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (undo = shownNamed(QStringLiteral("more_undoAllFixes"))) != nullptr; }));
    EXPECT_EQ(undo->property("text").toString(), QStringLiteral("Undo all fixes"));
    click(*undo);
    QQuickItem* confirm = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (confirm = shownNamed(QStringLiteral("undoAllFixesConfirm"))) != nullptr; }));
    saveScreenshot(*confirm->window(), QStringLiteral("tab-replacement-2-undo-all-fixes"));
    click(*confirm);
    ASSERT_TRUE(waitUntil([&] {
        return screen->layout()->tabProblem().isEmpty() && !screen->tab()->tracks().empty();
    }, 60s));
    step("the earlier tab is back");
    saveScreenshot(*window, QStringLiteral("tab-replacement-3-undone"));
    EXPECT_EQ(readFile(folder / "tab.gp"), earlier);
    EXPECT_FALSE(harmolade.library().song(id)->originalTabFileName);
}

}  // namespace
