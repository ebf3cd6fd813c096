// The song screen's key monitor in a real window: which presses reach its handler, which pass on,
// and that a taken key reaches nothing else while a refused one reaches shortcuts and the focus.

#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

#include "app/input/SongKeyMonitor.h"
#include "tests/app/input/InputTestSupport.h"

using namespace harmolade;
using namespace harmolade::test;

namespace {

// The scene gives a passed-on key two places to show up: the shortcuts counter and the focusKeys
// list, which the initially focused "plain" item fills. Tests find the other items by objectName,
// so renaming one here breaks the lookups below.
const QByteArray kScreen = R"(
import QtQuick
import QtQuick.Controls
import Harmolade.Input

Window {
    id: root
    width: 400
    height: 400
    property int shortcuts: 0
    property var focusKeys: []

    Shortcut { sequence: "Ctrl+K"; onActivated: root.shortcuts += 1 }
    SongKeyMonitor { objectName: "monitor" }
    Item {
        objectName: "plain"
        width: 10; height: 10
        focus: true
        // Presses of modifier keys alone pass every monitor; only the others count here.
        Keys.onPressed: event => {
            if (event.key < Qt.Key_Shift || event.key > Qt.Key_Alt)
                root.focusKeys = root.focusKeys.concat([event.key])
        }
    }
    TextField { objectName: "field"; y: 40; width: 200 }
    ListView {
        objectName: "list"
        y: 100; width: 200; height: 100
        model: 5
        delegate: Item { width: 200; height: 20 }
    }
    Popup { objectName: "sheet"; modal: true; width: 100; height: 100 }
    Popup { objectName: "popover"; focus: true; width: 100; height: 100; Button { objectName: "inPopover" } }
    Popup {
        objectName: "monitoredSheet"; modal: true; focus: true; width: 100; height: 100
        SongKeyMonitor { objectName: "sheetMonitor" }
    }
}
)";

// Each test gets its own window and handler. The handler is declared after the screen and so is
// destroyed before it, while the monitor inside the window still exists; the monitor therefore has
// to cope with a handler that has gone.
class SongKeyMonitorTest : public ::testing::Test {
protected:
    // Members are built before this body runs, so the handler exists by the time its address is
    // handed over. The monitor pointer is borrowed from the loaded scene.
    SongKeyMonitorTest() : screen(kScreen) {
        monitor = screen.find<SongKeyMonitor>("monitor");
        monitor->setHandler(&handler);
    }

    // Reduces the recorded keys to their names in order of arrival, so that one comparison checks
    // names, order and count together.
    std::vector<QString> handledKeys() const {
        std::vector<QString> names;
        for (const SongKey& key : handler.keys) names.push_back(key.key);
        return names;
    }
    QVariantList focusKeys() const { return screen.property("focusKeys").toList(); }
    // The popup is opened by method name through the meta-object, which needs no C++ type for it.
    // The short wait runs the event loop, so work posted by the opening is done before a test
    // sends keys.
    void open(const char* popup) {
        QMetaObject::invokeMethod(screen.find<QObject>(popup), "open");
        QTest::qWait(1);
    }

    QmlWindow screen;
    RecordingKeyHandler handler;
    SongKeyMonitor* monitor = nullptr;
};

}  // namespace

TEST_F(SongKeyMonitorTest, HandsKeysOnWithTheirNames) {
    QQuickWindow& window = screen.window();
    QTest::keyClick(&window, Qt::Key_Space);
    QTest::keyClick(&window, Qt::Key_Return);
    QTest::keyClick(&window, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(&window, Qt::Key_Backspace);
    QTest::keyClick(&window, Qt::Key_Delete);
    QTest::keyClick(&window, Qt::Key_Insert);
    // As a keyboard sends it: QTest's own text would be "k".
    QTest::sendKeyEvent(QTest::Click, &window, Qt::Key_K, QStringLiteral("K"), Qt::ShiftModifier);
    QTest::keyClick(&window, Qt::Key_Tab);  // no SongKey: it moves the focus
    // Eight clicks give seven names: Return and the keypad's Enter share one, and Tab is absent
    // because it was never offered as a SongKey.
    EXPECT_EQ(handledKeys(), (std::vector<QString>{" ", "Enter", "Enter", "Backspace", "Delete", "Insert", "K"}));
    EXPECT_TRUE(screen.item("field")->hasActiveFocus()) << "Tab moved the focus";
}

// The three clicks differ in modifiers alone: Meta, then both, then Control. Either modifier sets
// mod, but ctrlOnly needs Meta without Control.
TEST_F(SongKeyMonitorTest, ModifierCombinations) {
    QQuickWindow& window = screen.window();
    QTest::keyClick(&window, Qt::Key_K, Qt::MetaModifier);
    QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier | Qt::MetaModifier);
    QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
    // QTest also presses each modifier key itself, here 1 + 2 + 1 = 4 times besides the three K
    // presses. Three recorded keys mean those four were dropped.
    ASSERT_EQ(handler.keys.size(), 3u) << "modifier keys alone give no SongKey";
    for (const SongKey& key : handler.keys) {
        EXPECT_EQ(key.key, "k");
        EXPECT_TRUE(key.mod);
    }
    EXPECT_TRUE(handler.keys[0].ctrlOnly);
    EXPECT_FALSE(handler.keys[1].ctrlOnly);
    EXPECT_FALSE(handler.keys[2].ctrlOnly);
}

// Uses simulateEvent, since keyClick has no way to mark a press as a repeat. The last argument is
// that mark, and the second tells a press from a release.
TEST_F(SongKeyMonitorTest, RepeatsArePassedOnLikeFirstPresses) {
    QQuickWindow& window = screen.window();
    QTest::simulateEvent(&window, true, Qt::Key_Right, Qt::NoModifier, QString(), false);
    QTest::simulateEvent(&window, true, Qt::Key_Right, Qt::NoModifier, QString(), true);
    QTest::simulateEvent(&window, true, Qt::Key_Right, Qt::NoModifier, QString(), true);
    QTest::simulateEvent(&window, false, Qt::Key_Right, Qt::NoModifier, QString(), false);
    ASSERT_EQ(handler.keys.size(), 3u) << "one call per press, none for the release";
    EXPECT_FALSE(handler.keys[0].isRepeat);
    EXPECT_TRUE(handler.keys[1].isRepeat);
    EXPECT_TRUE(handler.keys[2].isRepeat);
}

// Ctrl+K would otherwise fire the shortcut and J would reach the focused item, so the two keys
// together watch both ways out.
TEST_F(SongKeyMonitorTest, TakenKeysReachNothingElse) {
    QQuickWindow& window = screen.window();
    QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_J);
    EXPECT_EQ(handler.keys.size(), 2u);
    EXPECT_EQ(screen.property("shortcuts").toInt(), 0);
    EXPECT_TRUE(focusKeys().isEmpty());
}

TEST_F(SongKeyMonitorTest, RefusedKeysReachTheShortcutAndTheFocusedItem) {
    // With this answer the handler still records each key but does not take it.
    handler.answer = false;
    QQuickWindow& window = screen.window();
    QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_J);
    // Qt can announce one press as a ShortcutOverride before the KeyPress itself. A monitor that
    // asked its handler on both would record more than two keys here.
    EXPECT_EQ(handler.keys.size(), 2u) << "each key is offered once";
    EXPECT_EQ(screen.property("shortcuts").toInt(), 1);
    // J is the single entry because the shortcut used up Ctrl+K before it could reach the focused
    // item.
    EXPECT_EQ(focusKeys(), (QVariantList{int(Qt::Key_J)}));
}

TEST_F(SongKeyMonitorTest, TextFieldsKeepTheirKeys) {
    auto* field = screen.item("field");
    field->forceActiveFocus();
    QTest::keyClick(&screen.window(), Qt::Key_K);
    QTest::keyClick(&screen.window(), Qt::Key_Space);
    QTest::keyClick(&screen.window(), Qt::Key_Left);
    EXPECT_TRUE(handler.keys.empty());
    // Space is typed as text and Left merely moves the cursor, so three clicks leave two
    // characters.
    EXPECT_EQ(field->property("text").toString(), "k ");
}

TEST_F(SongKeyMonitorTest, AFocusedListKeepsUpAndDownOnly) {
    auto* list = screen.item("list");
    list->forceActiveFocus();
    QTest::keyClick(&screen.window(), Qt::Key_Down);
    QTest::keyClick(&screen.window(), Qt::Key_Down);
    QTest::keyClick(&screen.window(), Qt::Key_Up);
    // The index goes from 0 to 1, 2 and back to 1, so all three arrow presses must have reached
    // the list.
    EXPECT_EQ(list->property("currentIndex").toInt(), 1) << "the list moved its selection";
    QTest::keyClick(&screen.window(), Qt::Key_Space);
    QTest::keyClick(&screen.window(), Qt::Key_Left);
    EXPECT_EQ(handledKeys(), (std::vector<QString>{" ", "ArrowLeft"}));
}

// Covers two separate reasons for silence: a modal popup that is open, and focus inside a popup
// that is not modal.
TEST_F(SongKeyMonitorTest, NothingWhileASheetOrPopoverIsOpen) {
    open("sheet");
    QTest::keyClick(&screen.window(), Qt::Key_Space);
    EXPECT_TRUE(handler.keys.empty()) << "modal popup";
    QMetaObject::invokeMethod(screen.find<QObject>("sheet"), "close");

    open("popover");
    screen.item("inPopover")->forceActiveFocus();
    QTest::keyClick(&screen.window(), Qt::Key_Space);
    EXPECT_TRUE(handler.keys.empty()) << "focus in a popup the monitor is not in";
    QMetaObject::invokeMethod(screen.find<QObject>("popover"), "close");
    QTest::qWait(1);

    // The focus is put back by hand, so the last check does not depend on where a closing popup
    // leaves it.
    screen.item("plain")->forceActiveFocus();
    QTest::keyClick(&screen.window(), Qt::Key_Space);
    // Exactly one key also shows that the two presses made earlier were not kept and delivered
    // late.
    EXPECT_EQ(handler.keys.size(), 1u) << "keys come back once the popups close";
}

// Two monitors exist at once with a handler each, so the test can tell which of them read the key.
TEST_F(SongKeyMonitorTest, AMonitorInsideASheetReadsItsKeys) {
    RecordingKeyHandler sheetHandler;
    screen.find<SongKeyMonitor>("sheetMonitor")->setHandler(&sheetHandler);
    open("monitoredSheet");
    QTest::keyClick(&screen.window(), Qt::Key_E);
    EXPECT_TRUE(handler.keys.empty());
    ASSERT_EQ(sheetHandler.keys.size(), 1u);
    EXPECT_EQ(sheetHandler.keys[0].key, "e");
}

TEST_F(SongKeyMonitorTest, NothingUnderAModalWindow) {
    QmlWindow sheet(R"(
import QtQuick
Window { width: 100; height: 100; modality: Qt.ApplicationModal }
)");
    // The key is sent straight to the blocked window, so it is the monitor that has to hold back.
    QTest::keyClick(&screen.window(), Qt::Key_Space);
    EXPECT_TRUE(handler.keys.empty());
}

TEST_F(SongKeyMonitorTest, NothingForAWindowWithoutTheFocus) {
    QmlWindow other(R"(
import QtQuick
Window { width: 100; height: 100 }
)");
    // A precondition: if the new window had not taken the focus, the silence checked next would
    // prove nothing.
    ASSERT_EQ(QGuiApplication::focusWindow(), &other.window());
    QTest::keyClick(&screen.window(), Qt::Key_Space);
    EXPECT_TRUE(handler.keys.empty());
    screen.activate();
    QTest::keyClick(&screen.window(), Qt::Key_Space);
    // The same key now arrives once, so the focus alone made the difference.
    EXPECT_EQ(handler.keys.size(), 1u);
}

TEST_F(SongKeyMonitorTest, GoneHandlersAndMonitorsPassKeysOn) {
    // Held on the heap so that it can be destroyed while the monitor still has it set.
    auto handlerObject = std::make_unique<RecordingKeyHandler>();
    monitor->setHandler(handlerObject.get());
    handlerObject.reset();
    QTest::keyClick(&screen.window(), Qt::Key_J);
    EXPECT_EQ(focusKeys().size(), 1);

    monitor->setHandler(&handler);
    // From here on the fixture's monitor pointer dangles, so nothing later in this test may use
    // it.
    delete monitor;
    QTest::keyClick(&screen.window(), Qt::Key_J);
    EXPECT_TRUE(handler.keys.empty());
    EXPECT_EQ(focusKeys().size(), 2);
}

TEST_F(SongKeyMonitorTest, AHiddenOrDisabledMonitorPassesKeysOn) {
    monitor->setEnabled(false);
    QTest::keyClick(&screen.window(), Qt::Key_J);
    // Enabled again before hiding, so that each state is tested by itself.
    monitor->setEnabled(true);
    monitor->setVisible(false);
    QTest::keyClick(&screen.window(), Qt::Key_J);
    EXPECT_TRUE(handler.keys.empty());
    EXPECT_EQ(focusKeys().size(), 2);
}

TEST_F(SongKeyMonitorTest, AMonitorFollowsItsItemToAnotherWindow) {
    QmlWindow other(R"(
import QtQuick
Window { width: 100; height: 100 }
)");
    // This changes the visual parent, not the QObject parent, so the monitor still belongs to the
    // first window's object tree.
    monitor->setParentItem(other.window().contentItem());
    QTest::keyClick(&other.window(), Qt::Key_J);
    screen.activate();
    QTest::keyClick(&screen.window(), Qt::Key_K);
    ASSERT_EQ(handler.keys.size(), 1u);
    EXPECT_EQ(handler.keys[0].key, "j");
    // K went to the first window after the monitor had left it, and so reached the focused item
    // there.
    EXPECT_EQ(focusKeys().size(), 1);
}

TEST_F(SongKeyMonitorTest, RefusesAHandlerWithoutTheInterface) {
    QObject notAHandler;
    monitor->setHandler(&notAHandler);
    // The fixture had set a working handler before, so null also shows that a refused one does not
    // leave the old one in place.
    EXPECT_EQ(monitor->handler(), nullptr);
}
