// The tutorial song at the tour's first step, as a user sees it on a private X display: the tab drawn
// by the real notation page, the player panel, and the coach mark pointing at the play button.

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/notation/TabController.h"
#include "app/notation/WebPageHost.h"
#include "app/practice/CoachTargets.h"
#include "app/practice/Tutorial.h"
#include "app/song/SongScreenFactory.h"
#include "tests/app/song/SongScreenScene.h"
#include "tests/support/Screenshots.h"
#include "tests/support/WaitUntil.h"

namespace harmolade {
namespace {

using namespace std::chrono_literals;

TEST(TourScreenshot, TheTutorialSongAtThePlayStep) {
    ASSERT_TRUE(test::onXDisplay()) << "run through run_under_xvfb.sh";
    test::SongScreenScene scene;
    scene.settings.setValue(keys::tutorialStep, 0);
    const Song song = scene.addSong([](Song& s) {
        s.id = Tutorial::songID();
        s.title = std::string(Tutorial::songTitle);
        s.visibleTracks = std::vector<int>{0};
    });
    SongScreenEnv env = scene.env();
    env.makePageHost = [] { return std::make_unique<WebPageHost>(); };
    SongScreenFactory factory(env);

    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.setInitialProperties({{QStringLiteral("screens"), QVariant::fromValue(&factory)},
                               {QStringLiteral("songId"), QString::fromStdString(song.id.toString())}});
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1100, 720);
    view.setSource(QUrl(QStringLiteral("qrc:/Harmolade/Song/SongScreenView.qml")));
    ASSERT_EQ(view.status(), QQuickView::Ready);
    auto* screen = qvariant_cast<SongScreen*>(view.rootObject()->property("screen"));
    ASSERT_NE(screen, nullptr);
    QSignalSpy rendered(screen->tab(), &TabController::shownTracksChanged);
    view.show();
    ASSERT_TRUE(test::waitUntil([&] { return rendered.count() > 0; }, 30s));
    ASSERT_TRUE(test::waitUntil([&] { return screen->coachTargets()->frame(Tutorial::Step::play).has_value(); }, 5s));
    test::spinEvents(500ms);  // the bubble fades in

    EXPECT_FALSE(test::saveScreenshot(view, QStringLiteral("tour-play-step")).empty());
}

}  // namespace
}  // namespace harmolade
