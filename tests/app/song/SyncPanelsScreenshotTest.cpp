// Pictures of the sync-change panel and the sync editor panel over the song screen, on a private X
// display: the fixture song with its tab drawn by the real notation page, and each panel framed at
// the bottom of the window the way the screen's layout will place it.

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

#include "HarmoladeQmlModules.h"
#include "app/alignment/SyncEditor.h"
#include "app/notation/TabController.h"
#include "app/notation/WebPageHost.h"
#include "app/song/SongScreenFactory.h"
#include "app/song/sync/SongSync.h"
#include "tests/app/song/SongScreenScene.h"
#include "tests/support/Screenshots.h"
#include "tests/support/WaitUntil.h"

namespace harmolade {
namespace {

// The view makes the screen from the factory and the song ID, and both panels read the sync from
// that screen, so the test drives them from C++ alone. Screen and sync are null until the view has
// made them, hence the null tests in the bindings. The change panel's box adds 32 to the panel's
// own height for its two margins of 16, while the editor's box is fixed at 360.
const char* kSyncPanelsQml = R"(
import QtQuick
import Harmolade.Shell
import Harmolade.Song

Item {
    id: host
    property var screens: null
    property string songId: ""
    readonly property var screen: song.screen
    readonly property var sync: screen ? screen.sync : null

    SongScreenView {
        id: song
        anchors.fill: parent
        screens: host.screens
        songId: host.songId
    }
    Rectangle {
        visible: host.sync !== null && host.sync.isAdjusting
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: change.implicitHeight + 32
        color: Theme.surface
        SyncChangePanel {
            id: change
            screen: host.screen
            anchors { fill: parent; margins: 16 }
        }
    }
    Rectangle {
        visible: host.sync !== null && host.sync.showingSyncEditor
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 360
        color: Theme.surface
        SyncEditorPanel {
            screen: host.screen
            anchors.fill: parent
        }
    }
}
)";

TEST(SyncPanelsScreenshots, TheChangePanelAndTheEditorOverTheSong) {
    // Without a display the test is skipped, not failed, so an ordinary offscreen run still
    // passes.
    if (!test::onXDisplay()) GTEST_SKIP() << "needs an X display: run through run_under_xvfb.sh";
    test::SongScreenScene scene;
    const Song song = scene.addSong([](Song& s) { s.visibleTracks = std::vector<int>{0}; });
    SongScreenEnv env = scene.env();
    // Puts the real page host into the environment before the factory is made from it, because the
    // pictures need a tab that is really drawn.
    env.makePageHost = [] { return std::make_unique<WebPageHost>(); };
    SongScreenFactory factory(env);

    QQuickView view;
    // The QML above imports the application's modules, which the engine looks up under this path.
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.resize(1100, 720);
    QQmlComponent component(view.engine());
    component.setData(kSyncPanelsQml, QUrl(QStringLiteral("qrc:/tests/SyncPanelsHost.qml")));
    // The properties are set as part of creation, so the view's bindings find the factory and the
    // song ID from the start.
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
        {{QStringLiteral("screens"), QVariant::fromValue(&factory)},
         {QStringLiteral("songId"), QString::fromStdString(song.id.toString())}})));
    ASSERT_TRUE(root) << component.errorString().toStdString();
    // This only places the root in the window's item tree; the unique_ptr still owns it. The size
    // is set by hand, as an item parented this way doesn't follow the window.
    root->setParentItem(view.contentItem());
    root->setSize(QSizeF(1100, 720));
    auto* screen = qvariant_cast<SongScreen*>(root->property("screen"));
    ASSERT_NE(screen, nullptr);
    // The spy is attached before the window is shown and before the wait below runs events, so
    // that the first drawing isn't missed.
    QSignalSpy rendered(screen->tab(), &TabController::shownTracksChanged);
    view.show();
    // A real web page has to load and draw the tab, hence the long limit.
    ASSERT_TRUE(test::waitUntil([&] { return rendered.count() > 0; }, std::chrono::seconds(30)));

    // The first bar's tapped note, open for adjustment.
    SongSync& sync = *screen->sync();
    // The point's time, 0.55, is the middle of the three listed, so there is one time before it
    // and one after it.
    sync.setAdjusting(SyncAdjustment{SyncPoint::make(0.55, 0.0, 0), {0.5, 0.55, 0.75}, screen->tab()->timeMap()});
    EXPECT_TRUE(sync.isAdjusting());
    EXPECT_FALSE(test::saveScreenshot(view, QStringLiteral("sync-change-xvfb")).empty());
    // Ended before the editor opens, since both boxes sit on the bottom edge and would cover each
    // other in the second picture.
    sync.finishSyncChange();

    sync.setShowingSyncEditor(true);
    ASSERT_NE(sync.editor(), nullptr);
    // The editor's panel gets half a second of events to load and draw before it is pictured.
    test::spinEvents(std::chrono::milliseconds(500));
    EXPECT_FALSE(test::saveScreenshot(view, QStringLiteral("sync-editor-xvfb")).empty());
    sync.setShowingSyncEditor(false);
    test::spinEvents(std::chrono::milliseconds(20));
    // The items go while the engine, the factory and the scene they use still exist.
    root.reset();
}

}  // namespace
}  // namespace harmolade
