// The practice views offscreen on a screen with a prepared tab: they load without a word from QML,
// show what the practice part says, and hand clicks back to it.

#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/notation/TabController.h"
#include "app/practice/CoachTargets.h"
#include "app/practice/PracticeTracker.h"
#include "app/song/practice/SongNavigatorSheet.h"
#include "app/song/practice/SongPractice.h"
#include "tests/app/song/PracticeHost.h"
#include "tests/app/song/TransportHost.h"
#include "tests/app/song/TransportScene.h"
#include "tests/support/CollectedWarnings.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/OutsideText.h"
#include "tests/support/WaitUntil.h"

namespace harmolade {
namespace {

TEST(PracticeViews, TheSheetControlsAndQuestionLoadQuietlyAndActOnThePractice) {
    test::CollectedWarnings warnings;
    test::TransportScene scene;
    const Song song = scene.addLongSong([](Song& s) { s.playedBars = std::set<std::int64_t>{0, 1}; });
    auto screen = scene.openWithBars(song, test::TransportScene::repeatedBars());
    scene.page().post(R"({"type":"loaded","barCount":8,"tracks":[{"index":0,"name":"Guitar","tuning":[64,59,55,50,45,40]}]})");
    test::SongScreenScene::settle();
    SongPractice& practice = *screen->songPractice();
    practice.setTabSections({{0, "Intro", 0}, {4, "Verse", 8}});
    {
        test::PracticeHost host(*screen);
        auto* rows = host.find<QQuickItem>("navigatorList");
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(rows->property("count").toInt(), 2);
        EXPECT_EQ(host.find<QQuickItem>("navigatorTitle")->property("text").toString(), "Sections");
        EXPECT_TRUE(host.find<QQuickItem>("navigatorPicker")->isVisible());

        screen->tab()->select(BarSelection(4, 5));
        test::spinEvents(std::chrono::milliseconds(20));
        auto* tricky = host.find<QQuickItem>("trickyButton");
        EXPECT_EQ(tricky->property("text").toString(), "Tricky");
        // The tour's tricky step points at the button while it shows.
        EXPECT_TRUE(test::waitUntil([&] { return screen->coachTargets()->frame(Tutorial::Step::tricky).has_value(); }));
        test::TransportHost::click(*tricky);
        test::SongScreenScene::settle();
        ASSERT_TRUE(scene.stored(song.id).trickySections);
        EXPECT_TRUE(test::waitUntil([&] { return tricky->property("text").toString() == "Got it"; }));

        practice.suggestTricky(BarRange{6, 7});
        test::spinEvents(std::chrono::milliseconds(20));
        EXPECT_TRUE(host.find<QQuickItem>("suggestion")->isVisible());
        test::TransportHost::click(*host.find<QQuickItem>("notNowButton"));
        EXPECT_FALSE(practice.trickySuggestion());
    }
    // Gone with its view: no frame is left for the tour to point at.
    EXPECT_TRUE(test::waitUntil([&] { return !screen->coachTargets()->frame(Tutorial::Step::tricky); }));
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join('\n').toStdString();
}

// Names from the tab (sections, tracks) and the song's title come from files other people made: each
// view shows them as written, and a picture they name is never fetched.
TEST(PracticeViews, NamesFromTheTabAndTheSongShowAsWritten) {
    test::FakeHttpServer server;
    const QString markup = test::fetchingMarkup(server);
    test::TransportScene scene;
    const Song song = scene.addLongSong([&](Song& s) { s.title = markup.toStdString(); });
    auto screen = scene.openWithBars(song, test::TransportScene::repeatedBars());
    const std::string name = QString::fromUtf8(QJsonDocument(QJsonArray{markup}).toJson(QJsonDocument::Compact))
                                 .mid(1).chopped(1).toStdString();  // the markup as a JSON string
    scene.page().post(R"({"type":"loaded","barCount":8,"tracks":[{"index":0,"name":)" + name +
                      R"(,"tuning":[64,59,55,50,45,40]},{"index":1,"name":"Bass","tuning":[43,38,33,28]}]})");
    test::SongScreenScene::settle();
    SongPractice& practice = *screen->songPractice();
    practice.setTabSections({{0, markup, 0}, {4, QStringLiteral("Verse"), 8}});
    test::PracticeHost host(*screen);

    const struct {
        const char* field;
        std::function<void()> show;
    } rows[] = {
        {"section names", [&] { practice.navigator()->setPage(SongNavigatorSheet::Page::sections); }},
        {"track names", [&] { practice.navigator()->setPage(SongNavigatorSheet::Page::tracks); }},
        {"the song's title in the Got it? question", [&] { practice.setAskingGotIt(true); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.field);
        row.show();
        test::spinEvents(std::chrono::milliseconds(100));
        const test::ShownText shown = test::shownText(host.view().contentItem(), markup);
        EXPECT_GE(shown.asWritten, 1) << "the field is shown";
        EXPECT_TRUE(shown.asMarkup.isEmpty()) << shown.asMarkup.join('\n').toStdString();
    }
    test::spinEvents(std::chrono::milliseconds(200));
    EXPECT_EQ(server.requestCount(), 0);
}

}  // namespace
}  // namespace harmolade
