// The song screen as a user sees it, on a private X display: the fixture song with its tab drawn by
// the real notation page, a notice, and the controls area under it.

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/notation/TabController.h"
#include "app/notation/WebPageHost.h"
#include "app/song/SongScreenFactory.h"
#include "tests/app/song/SongScreenScene.h"
#include "tests/support/Screenshots.h"
#include "tests/support/WaitUntil.h"

namespace harmolade {
namespace {

TEST(SongScreenScreenshot, TheFixtureSongWithItsTab) {
    ASSERT_TRUE(test::onXDisplay()) << "run through run_under_xvfb.sh";
    test::SongScreenScene scene;
    const Song song = scene.addSong([](Song& s) { s.visibleTracks = std::vector<int>{0}; });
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
    ASSERT_TRUE(test::waitUntil([&] { return rendered.count() > 0; }, std::chrono::seconds(30)));
    EXPECT_EQ(screen->tab()->tracks().size(), 1u);
    screen->showNote(QStringLiteral("Tab synced to the recording"));

    const auto file = test::saveScreenshot(view, QStringLiteral("song-screen-fixture"));
    EXPECT_FALSE(file.empty());
}

}  // namespace
}  // namespace harmolade
