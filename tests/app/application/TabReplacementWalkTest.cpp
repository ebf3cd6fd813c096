// A tab replaced from the desktop, through the whole application as `main` puts it together, on a
// real X display and a real sound server: a recording and its Guitar Pro file opened from the
// desktop, then two cut Guitar Pro files opened the same way for that song. A zip cut short is
// refused as it arrives, and the window says why; a cut Guitar Pro 5 file, whose header
// is whole, is refused by the page, and the song's earlier tab is back in its folder and drawn again
// without the user doing anything, the notice saying why. The good tab takes its place in the screen
// the user practises on, at the speed and pitch the user set. The window is touched only with clicks
// and keys; the state objects are only read.

#include <chrono>
#include <iostream>
#include <string>

#include <QElapsedTimer>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include "app/notation/ArrivingTabPrompt.h"
#include "app/notation/TabController.h"
#include "app/playback/StemPlayer.h"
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

TEST(TabReplacementWalkTest, ACutTabOpenedFromTheDesktopNeverTakesTheSongsTabsPlace) {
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
    const fs::path cutTab = files / "Evening Practice (download).gp";
    writeFile(cutTab, whole.substr(0, whole.size() / 2));
    const std::string gp5 = readFile(fixturesDir() / "guitar-pro" / "tuxguitar.gp5");
    const fs::path cutGp5 = files / "Evening Practice (old).gp5";
    writeFile(cutGp5, gp5.substr(0, 120));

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
    // Slower and a half step down, as the user practises it: the tab that comes must not undo that.
    window->requestActivate();
    ASSERT_TRUE(waitUntil([&] { return window->isActive(); }, 10s));
    QTest::keyClick(window, '[');
    QTest::keyClick(window, '[');
    QTest::keyClick(window, '{');
    ASSERT_TRUE(waitUntil([&] { return screen->player()->rate() < 1 && screen->player()->semitones() == -1; }, 10s))
        << "the keys did not make it slower and lower";
    const float practiceRate = screen->player()->rate();
    const QPointer<SongScreen> practising(screen);

    // The song's tab, read and drawn by the page in the screen the user practises on.
    giveTabFromDesktop(harmolade, goodTab, QStringLiteral("Evening Practice"));
    ASSERT_TRUE(waitUntil([&] {
        screen = window->findChild<SongScreen*>();
        return screen && !screen->tab()->tracks().empty() && screen->contentMode() == SongContentMode::tab;
    }, 60s));
    ASSERT_EQ(readFile(folder / "tab.gp"), earlier);
    EXPECT_EQ(screen, practising.data()) << "the song screen was built afresh for the tab";
    EXPECT_EQ(screen->player()->rate(), practiceRate);
    EXPECT_EQ(screen->player()->semitones(), -1);
    step("its tab is drawn, the speed and pitch kept");
    for (const QSize size : {QSize(900, 600), QSize(1100, 720), QSize(1400, 900)}) {
        window->resize(size);
        waitUntil([&] { return window->size() == size; }, 10s);
        spinEvents(800ms);
        saveScreenshot(*window, QStringLiteral("tab-replacement-0-kept-%1x%2").arg(size.width()).arg(size.height()));
    }

    const auto earlierTabIsBack = [&] {
        const std::optional<Song> stored = harmolade.library().song(id);
        screen = window->findChild<SongScreen*>();
        return stored && stored->tabFileName == "tab.gp" && !stored->originalTabFileName &&
               readFile(folder / "tab.gp") == earlier && screen && screen->layout()->tabProblem().isEmpty() &&
               !screen->tab()->tracks().empty() && screen->contentMode() == SongContentMode::tab;
    };

    // A zip cut short: refused as it arrives, before any song is asked for, and the window says which
    // file it was and that it was a tab.
    ASSERT_TRUE(openFromDesktop(cutTab));
    auto* alert = window->findChild<QObject*>(QStringLiteral("failureAlert"));
    ASSERT_NE(alert, nullptr);
    ASSERT_TRUE(waitUntil([&] { return alert->property("visible").toBool(); }, 30s));
    EXPECT_EQ(alert->property("text").toString(), QStringLiteral("“Evening Practice (download).gp”: This tab couldn't be read."));
    EXPECT_EQ(alert->property("title").toString(), QStringLiteral("Couldn't add the tab"));
    EXPECT_FALSE(harmolade.arrivingTab().asking());
    step("the cut zip is refused");
    saveScreenshot(*window, QStringLiteral("tab-replacement-1-cut-zip"));
    EXPECT_TRUE(earlierTabIsBack()) << "the song's tab changed";
    EXPECT_FALSE(fs::exists(folder / "tab.before-fixes.gp"));
    QMetaObject::invokeMethod(alert, "close");
    ASSERT_TRUE(waitUntil([&] { return !alert->property("visible").toBool(); }));

    // A cut Guitar Pro 5 file: the page can't read it, and the song's tab is back at once and drawn,
    // with the notice saying why.
    giveTabFromDesktop(harmolade, cutGp5, QStringLiteral("Evening Practice"));
    bool noticeShown = false;
    ASSERT_TRUE(waitUntil([&] {
        screen = window->findChild<SongScreen*>();
        noticeShown = noticeShown || (screen && screen->note() == QStringLiteral("This tab couldn't be read.") &&
                                      shownText(QStringLiteral("This tab couldn't be read.")) != nullptr);
        return noticeShown;
    }, 60s)) << "no word of the refused tab";
    step("the cut Guitar Pro 5 file is refused");
    saveScreenshot(*window, QStringLiteral("tab-replacement-2-cut-gp5"));
    ASSERT_TRUE(waitUntil(earlierTabIsBack, 60s)) << "the earlier tab is not back in place";
    EXPECT_FALSE(fs::exists(folder / "tab.gp5"));
    EXPECT_FALSE(fs::exists(folder / "tab.before-fixes.gp"));
    step("the earlier tab is back");
    saveScreenshot(*window, QStringLiteral("tab-replacement-3-earlier-tab-back"));
}

}  // namespace
