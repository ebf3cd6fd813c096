// Pictures of the tab's sheets on a private X display, for the closing note: the "Change tab" sheet
// with a recommended tab, and the question before undoing every fix.

#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "tests/app/song/RecommendingCatalog.h"
#include "app/song/tabs/SongTabs.h"
#include "tests/app/song/SongScreenScene.h"
#include "tests/app/song/TabsHost.h"
#include "tests/support/Screenshots.h"
#include "tests/support/WaitUntil.h"

namespace harmolade {
namespace {


TEST(TabSheetsScreenshots, TheChangeTabSheetAndTheUndoQuestion) {
    ASSERT_TRUE(test::onXDisplay()) << "run through run_under_xvfb.sh";
    test::SongScreenScene scene;
    test::RecommendingCatalog catalog({"https://tabs.example/tab/harbour-lights", 12, std::string("guitar")});
    // Set before the song is opened, as the screen is made with the environment that this hook
    // changes. The catalog is declared ahead of the screen and so outlives it.
    scene.adjustEnv = [&catalog](SongScreenEnv& env) { env.catalog = &catalog; };
    const Song song = scene.addSong([](Song& s) {
        s.title = "Harbour Lights";
        s.artist = "The Tidewaters";
    });
    auto screen = scene.open(song.id);
    test::SongScreenScene::settle();
    // Without a recommended tab the sheet would still open, but the picture would lack the part it
    // is meant to show.
    ASSERT_TRUE(screen->tabs()->recommendedTab());

    test::TabsHost host(*screen, 520, 520);
    screen->tabs()->setChangingTab(true);
    QQuickWindow* sheet = nullptr;
    // The sheet is a window of its own that comes and goes, so each try looks it up again and also
    // waits until it is exposed; before that there is nothing drawn to save.
    ASSERT_TRUE(test::waitUntil([&] { return (sheet = host.sheetWindow("changeTabSheet")) && sheet->isExposed(); }));
    EXPECT_FALSE(test::saveScreenshot(*sheet, QStringLiteral("tabs-change-tab-sheet")).empty());
    screen->tabs()->setChangingTab(false);
    // The sheet must be gone before the question opens, so that the two pictures stay separate.
    ASSERT_TRUE(test::waitUntil([&] { return host.sheetWindow("changeTabSheet") == nullptr; }));

    screen->tabs()->setConfirmingRevert(true);
    auto* dialog = host.find<QObject>(QStringLiteral("undoAllFixesDialog"));
    // A popup counts as opened only when its opening transition is over, so the picture doesn't
    // catch it half faded in.
    ASSERT_TRUE(test::waitUntil([&] { return dialog->property("opened").toBool(); }));
    test::spinEvents(std::chrono::milliseconds(300));
    // The question is drawn inside the host's own window, unlike the sheet, so that window is the
    // one saved.
    EXPECT_FALSE(test::saveScreenshot(host.view(), QStringLiteral("tabs-undo-all-fixes")).empty());
}

}  // namespace
}  // namespace harmolade
