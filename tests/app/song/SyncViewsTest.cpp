// The sync control, the tap-sync and sync-change panels and the editor panel offscreen over a song
// screen: they load without warnings, show the sync's texts and states, and their clicks, long press
// and menu reach the sync.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include "app/alignment/SyncEditor.h"
#include "app/notation/TabController.h"
#include "app/song/sync/SongSync.h"
#include "tests/app/song/TransportHost.h"
#include "tests/app/song/TransportScene.h"
#include "tests/support/CollectedWarnings.h"
#include "tests/support/WaitUntil.h"

namespace harmolade {
namespace {

// Every part is bound to the one screen that the test passes in, so a change to its sync reaches
// them all. The sync control appears twice, the second time 40 wide, to show the form without room
// for a label. The object names are what item() and object() search for.
const char* kSyncViewsQml = R"(
import QtQuick
import Harmolade.Shell
import Harmolade.Song

Rectangle {
    id: host
    property var screen: null
    color: Theme.surface

    Column {
        x: 20
        y: 20
        width: 860
        spacing: 16
        Row {
            spacing: 8
            SyncButton { objectName: "sync"; screen: host.screen }
            SyncButton { objectName: "compactSync"; screen: host.screen; width: 40 }
        }
        TapSyncPanel { objectName: "tapPanel"; screen: host.screen; width: parent.width }
        SyncChangePanel { objectName: "changePanel"; screen: host.screen; width: parent.width }
        SyncEditorPanel { objectName: "editorPanel"; screen: host.screen; width: parent.width; height: 360 }
    }
}
)";

// The tests act either through the items or on the sync directly, then check the other side.
// Warnings are collected for the whole life of the fixture and checked at the end of each test.
class SyncViews : public ::testing::Test {
protected:
    void SetUp() override {
        // The screen has to exist before the component is created, because it goes in as an
        // initial property.
        screen = scene.openWithBars(scene.addLongSong(), test::TransportScene::repeatedBars());
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
        view.resize(900, 640);
        QQmlComponent component(view.engine());
        component.setData(kSyncViewsQml, QUrl(QStringLiteral("qrc:/tests/SyncHost.qml")));
        root.reset(qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({{QStringLiteral("screen"), QVariant::fromValue(screen.get())}})));
        // A failed assertion here keeps the test body from running, so no test works on a missing
        // root.
        ASSERT_TRUE(root) << component.errorString().toStdString();
        root->setParentItem(view.contentItem());
        root->setSize(QSizeF(900, 640));
        view.show();
        // Clicks are sent to items in this window, so it must be on show before a test begins.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        test::spinEvents(std::chrono::milliseconds(20));
    }
    void TearDown() override {
        // The items are destroyed before the warnings are read, so a binding that complains while
        // it is taken down fails the test too.
        root.reset();
        EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join('\n').toStdString();
    }
    SongSync& sync() { return *screen->sync(); }
    QQuickItem& item(const char* name) {
        auto* found = root->findChild<QQuickItem*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }
    // The same search without asking for a Quick item, used for the menu and its entries.
    QObject& object(const char* name) {
        auto* found = root->findChild<QObject*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }

    // Declared first, so it is collecting before the scene, the screen and the view are made, and
    // is destroyed after them.
    test::CollectedWarnings warnings;
    test::TransportScene scene;
    std::unique_ptr<SongScreen> screen;
    QQuickView view;
    std::unique_ptr<QQuickItem> root;
};

TEST_F(SyncViews, AClickArmsAndALongPressOpensTheEditor) {
    QQuickItem& full = item("syncFull");
    EXPECT_EQ(full.property("text").toString(), "Sync");
    // Searched for under the narrow control and not under the root, so that it can't be the wide
    // control's child.
    auto* compactSymbol = item("compactSync").findChild<QQuickItem*>(QStringLiteral("syncShort"));
    ASSERT_NE(compactSymbol, nullptr);
    EXPECT_TRUE(compactSymbol->isVisible()) << "no room for the label";

    test::TransportHost::click(item("syncTaps"));
    EXPECT_TRUE(sync().isArmed());
    // While armed, the control is disabled and the tap panel's Cancel is the way back that is
    // tried here.
    EXPECT_FALSE(item("sync").isEnabled());
    EXPECT_EQ(item("tapSyncText").property("text").toString(), "Click the note you just heard");
    test::TransportHost::click(item("tapSyncCancel"));
    EXPECT_FALSE(sync().isArmed());
    EXPECT_TRUE(item("sync").isEnabled());

    // Held for 700 ms, long enough to count as a long press. The release that follows must not arm
    // the sync as a click would.
    test::TransportHost::hold(item("syncTaps"), 700);
    EXPECT_TRUE(sync().showingSyncEditor());
    EXPECT_FALSE(sync().isArmed()) << "the release that ends the long press arms nothing";
    EXPECT_FALSE(sync().syncLongPressed());
    // The loader may need some turns of the event loop to make the editor, so its item is waited
    // for.
    ASSERT_TRUE(test::waitUntil([&] { return item("syncEditorLoader").property("item").value<QObject*>() != nullptr; }));
    sync().editor()->done();
    test::spinEvents(std::chrono::milliseconds(20));
    EXPECT_EQ(item("syncEditorLoader").property("item").value<QObject*>(), nullptr);
    // A plain click arms again, which shows that the long press left nothing behind that would
    // swallow the next click.
    test::TransportHost::click(item("syncTaps"));
    EXPECT_TRUE(sync().isArmed());
}

TEST_F(SyncViews, TheMenuOffersUndoOnlyWithHistory) {
    QObject& undo = object("undoSyncChangeItem");
    EXPECT_FALSE(undo.property("offered").toBool());
    // Replacing the time map this way gives the sync a change to undo, and the entry's offer
    // follows at once.
    sync().applyTimeMap(TabTimeMap({}, 2), true);
    EXPECT_TRUE(undo.property("offered").toBool());
    EXPECT_EQ(undo.property("text").toString(), "Undo sync change");
    EXPECT_EQ(object("lineUpOnWaveformItem").property("text").toString(), "Line up on the waveform");
    test::TransportHost::click(item("syncTaps"), Qt::RightButton);
    EXPECT_TRUE(object("syncMenu").property("visible").toBool());
    // The entry's signal is raised directly, so the test doesn't depend on where the open menu
    // puts its rows.
    QMetaObject::invokeMethod(&undo, "triggered");
    // 0.5 is the offset that the scene's map had before it was replaced above.
    EXPECT_EQ(screen->tab()->timeMap().offset(), 0.5);
    EXPECT_EQ(screen->note(), "Sync change undone.");
}

TEST_F(SyncViews, TheChangePanelNamesTheBarAndItsButtonsAct) {
    // Bars count from 0 in the point and from 1 in the text, so 7 is shown as Bar 8. The point's
    // time, 10.03, is not in the list itself: "later" goes to the first listed time after it,
    // 10.4, and passes over 10.0 and 10.02.
    sync().setAdjusting(SyncAdjustment{SyncPoint::make(10.03, 23.45, 7), {10.0, 10.02, 10.4}, screen->tab()->timeMap()});
    EXPECT_EQ(item("syncChangeText").property("text").toString(), "Bar 8 synced. Does the cursor land on it?");
    test::TransportHost::click(item("syncLater"));
    EXPECT_DOUBLE_EQ(sync().adjusting()->point.audioTime, 10.4);
    test::TransportHost::click(item("syncDone"));
    EXPECT_FALSE(sync().adjusting());
    // The picture is made only when the variable names a folder, so a normal run neither waits for
    // it nor writes a file.
    if (const char* dir = std::getenv("HARMOLADE_SYNC_SCREENSHOTS")) {
        sync().setAdjusting(SyncAdjustment{SyncPoint::make(10.03, 23.45, 7), {}, screen->tab()->timeMap()});
        sync().lineUpOnWaveform();
        test::spinEvents(std::chrono::milliseconds(1500));
        view.grabWindow().save(QString::fromLocal8Bit(dir) + QStringLiteral("/sync-panels.png"));
    }
}

}  // namespace
}  // namespace harmolade
