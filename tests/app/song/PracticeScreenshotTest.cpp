// A picture of the practice views on a private X display, for the closing note: the sections page
// with a half-played section and the current row, the selection controls inside an open tricky
// section, and the tricky-spot offer.

#include <QQuickItem>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/notation/TabController.h"
#include "app/playback/StemPlayer.h"
#include "app/song/practice/SongPractice.h"
#include "tests/app/song/PracticeHost.h"
#include "tests/app/song/TransportScene.h"
#include "tests/support/Screenshots.h"
#include "tests/support/WaitUntil.h"

namespace harmolade {
namespace {

TEST(PracticeScreenshots, TheSectionsPageAndTheSelectionControls) {
    ASSERT_TRUE(test::onXDisplay()) << "run through run_under_xvfb.sh";
    test::TransportScene scene;
    const Song song = scene.addLongSong([](Song& s) {
        s.playedBars = std::set<std::int64_t>{0, 1, 2, 3, 4, 5};
        s.trickySections = std::vector<TrickySection>{
            {Uuid::random(), 4, 5, std::string("Verse"), Date{}, std::nullopt, 0, std::nullopt}};
    });
    auto screen = scene.openWithBars(song, test::TransportScene::repeatedBars());
    scene.page().post(R"({"type":"loaded","barCount":8,"tracks":[{"index":0,"name":"Guitar","tuning":[64,59,55,50,45,40]}]})");
    test::SongScreenScene::settle();
    SongPractice& practice = *screen->songPractice();
    // Intro 1–4 all played, Verse 5–8 half played and holding the play position.
    practice.setTabSections({{0, "Intro", 0}, {4, "Verse", 8}});
    screen->player()->seek(10.0);
    screen->tab()->select(BarSelection(4, 5));
    practice.suggestTricky(BarRange{6, 7});

    test::PracticeHost host(*screen, 420, 460);
    test::spinEvents(std::chrono::milliseconds(600));  // the rings ease in
    EXPECT_FALSE(test::saveScreenshot(host.view(), QStringLiteral("practice-sections-and-selection")).empty());
}

}  // namespace
}  // namespace harmolade
