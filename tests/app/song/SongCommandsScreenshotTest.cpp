// Pictures for the closing note, on a private X display: the song screen's toolbar with its More menu
// open over the fixture song drawn by the real notation page, and the Song menu for that screen.

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/song/SongMenu.h"
#include "app/song/commands/SongCommandsKey.h"
#include "tests/app/song/ScreenQmlHost.h"
#include "tests/app/song/SongScreenScene.h"
#include "tests/support/Screenshots.h"
#include "tests/support/WaitUntil.h"

namespace harmolade {
namespace {

TEST(SongCommandsScreenshot, ToolbarWithMoreOpenAndTheSongMenu) {
    ASSERT_TRUE(test::onXDisplay()) << "run through run_under_xvfb.sh";
    test::SongScreenScene scene;
    SongCommandsKey commandsKey;
    const Song song = scene.addSong([](Song& s) {
        s.title = "Fixture Song";
        s.visibleTracks = std::vector<int>{0};
        s.originalTabFileName = "original-tab.gp5";
    });
    SongScreenEnv env = scene.env();
    env.commandsKey = &commandsKey;
    test::SongScreenWindow window(env, song.id, 1100, 720);
    ASSERT_TRUE(window.showWithTab());
    QQuickView& view = window.view();
    test::SongScreenScene::settle();

    auto* more = view.rootObject()->findChild<QObject*>(QStringLiteral("moreMenu"));
    ASSERT_NE(more, nullptr);
    EXPECT_TRUE(view.rootObject()->findChild<QQuickItem*>(QStringLiteral("practiceButton"))->isVisible());
    QMetaObject::invokeMethod(more, "open");
    test::spinEvents(std::chrono::milliseconds(600));
    EXPECT_FALSE(test::saveScreenshot(view, QStringLiteral("song-toolbar-more")).empty());
    QMetaObject::invokeMethod(more, "close");

    // The Song menu for this screen, popped up in a window of its own.
    SongMenu menu(scene.settings, &commandsKey);
    QQuickView menuView;
    menuView.engine()->addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(menuView.engine());
    component.setData("import QtQuick\nimport Harmolade.Song\n"
                      "Rectangle { width: 420; height: 980; color: \"#202020\"; property var menuModel: null\n"
                      "  SongMenuView { id: songMenu; model: menuModel }\n"
                      "  function show() { songMenu.popup(10, 10) } }",
                      QUrl());
    menuView.setContent(QUrl(), &component, component.createWithInitialProperties(
                                               {{QStringLiteral("menuModel"), QVariant::fromValue<QObject*>(&menu)}}));
    menuView.resize(420, 980);
    menuView.show();
    QMetaObject::invokeMethod(menuView.rootObject(), "show");
    test::spinEvents(std::chrono::milliseconds(600));
    EXPECT_FALSE(test::saveScreenshot(menuView, QStringLiteral("song-menu")).empty());
}

}  // namespace
}  // namespace harmolade
