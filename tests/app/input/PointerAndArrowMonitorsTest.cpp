// The arrow-key monitor, the scroll-wheel monitor and the right-click catcher in real windows.

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "app/input/ArrowKeyMonitor.h"
#include "app/input/ScrollWheelMonitor.h"
#include "tests/app/input/InputTestSupport.h"

using namespace harmolade;
using namespace harmolade::test;

namespace {

// Reads the first argument of each recorded signal, in the order of emission, so a test can
// compare the whole sequence at once.
std::vector<int> steps(const QSignalSpy& spy) {
    std::vector<int> result;
    for (const QList<QVariant>& arguments : spy) result.push_back(arguments.at(0).toInt());
    return result;
}

}  // namespace

// The field has the focus and counts the Up presses that reach it, which shows whether the monitor
// takes a key before the field does.
TEST(ArrowKeyMonitor, UpAndDownStepEvenInATextField) {
    QmlWindow finder(R"(
import QtQuick
import QtQuick.Controls
import Harmolade.Input
Window {
    width: 300; height: 200
    property int fieldArrows: 0
    ArrowKeyMonitor { objectName: "arrows" }
    TextField {
        objectName: "field"
        focus: true
        text: "abc"
        Keys.onUpPressed: event => { parent.fieldArrows += 1; event.accepted = false }
    }
}
)");
    QSignalSpy moves(finder.find<ArrowKeyMonitor>("arrows"), &ArrowKeyMonitor::move);
    QQuickItem* field = finder.item("field");
    // With the cursor after the first letter, Left has somewhere to go: it must end at 0. Starting
    // at 0, a swallowed key would look the same as a delivered one.
    field->setProperty("cursorPosition", 1);

    QTest::keyClick(&finder.window(), Qt::Key_Up);
    QTest::keyClick(&finder.window(), Qt::Key_Down, Qt::ShiftModifier | Qt::ControlModifier);
    QTest::keyClick(&finder.window(), Qt::Key_Left);
    // Up reports -1 and Down reports 1, even with Shift and Ctrl held. Left reports nothing.
    EXPECT_EQ(steps(moves), (std::vector<int>{-1, 1}));
    EXPECT_EQ(finder.property("fieldArrows").toInt(), 0) << "Up and Down are consumed";
    EXPECT_EQ(field->property("cursorPosition").toInt(), 0) << "Left reached the field";

    // A monitor in another window: that window's arrows are not ours.
    QmlWindow other(R"(
import QtQuick
Window { width: 100; height: 100 }
)");
    QTest::keyClick(&other.window(), Qt::Key_Up);
    // Still the two moves from before: the arrow pressed in the other window added none.
    EXPECT_EQ(moves.size(), 2);
}

// The popup lies in the same window as the monitor, so telling windows apart is not enough here:
// the arrows must go to the open popup's list.
TEST(ArrowKeyMonitor, ASheetOverItKeepsItsArrows) {
    QmlWindow finder(R"(
import QtQuick
import QtQuick.Controls
import Harmolade.Input
Window {
    width: 300; height: 200
    ArrowKeyMonitor { objectName: "arrows" }
    Popup { objectName: "sheet"; modal: true; focus: true; ListView { objectName: "list"; focus: true; width: 50; height: 50; model: 3; delegate: Item { width: 50; height: 10 } } }
}
)");
    QSignalSpy moves(finder.find<ArrowKeyMonitor>("arrows"), &ArrowKeyMonitor::move);
    // A Popup is not an item and its C++ class is private, so it is looked up as a plain QObject
    // and opened by method name.
    QMetaObject::invokeMethod(finder.find<QObject>("sheet"), "open");
    finder.item("list")->forceActiveFocus();
    QTest::keyClick(&finder.window(), Qt::Key_Down);
    EXPECT_EQ(moves.size(), 0);
    // The list starts at row 0, so index 1 shows that the Down key was delivered and not merely
    // ignored by the monitor.
    EXPECT_EQ(finder.item("list")->property("currentIndex").toInt(), 1);
}

namespace {

// The monitor covers x from 20 to 320 and y from 100 to 300. It is declared after the mouse area
// and so lies above it, and the mouse area's count shows which wheel events were let through. The
// two "last" properties show that QML can read the report's fields.
const QByteArray kTimeline = R"(
import QtQuick
import Harmolade.Input
Window {
    id: root
    width: 400; height: 400
    property int wheelsBeneath: 0
    property point lastLocation
    property bool lastZoom: false
    MouseArea {
        anchors.fill: parent
        onWheel: wheel => root.wheelsBeneath += 1
    }
    ScrollWheelMonitor {
        objectName: "wheel"
        x: 20; y: 100; width: 300; height: 200
        onAction: wheel => { root.lastLocation = wheel.location; root.lastZoom = wheel.zoom }
    }
}
)";

// Sends a wheel event at a point of the window, as the window system would.
void sendWheel(QQuickWindow& window, QPointF point, QPoint angle, QPoint pixels = {},
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Angles are in eighths of a degree, and 120 is one notch of an ordinary wheel. An empty pixel
    // delta stands for a device that gives none. sendEvent returns after delivery, so tests can
    // check the outcome straight away without waiting.
    QWheelEvent event(point, window.mapToGlobal(point), pixels, angle, Qt::NoButton, modifiers, Qt::NoScrollPhase,
                      false);
    QCoreApplication::sendEvent(&window, &event);
}

}  // namespace

TEST(ScrollWheelMonitor, ReportsScrollsInsideItsAreaFromTheTopLeft) {
    QmlWindow timeline(kTimeline);
    auto* monitor = timeline.find<ScrollWheelMonitor>("wheel");
    std::vector<ScrollWheel> reported;
    QObject::connect(monitor, &ScrollWheelMonitor::action, [&](const ScrollWheel& wheel) { reported.push_back(wheel); });

    // Window point (70, 250) minus the area's corner (20, 100) gives (50, 150), measured down from
    // the top.
    sendWheel(timeline.window(), {70, 300 - 50}, {0, 120});   // 50 px above the bottom of the area
    // Two notches the other way make -2 lines. The point has y = 100, the area's first row, so the
    // top edge counts as inside and gives y = 0.
    sendWheel(timeline.window(), {70, 100}, {-240, 0});        // on its top edge
    // Pixels win over the angle when both are present: the angle alone would report 0 and 1, but 3
    // and -7 are expected.
    sendWheel(timeline.window(), {70, 150}, {0, 120}, {3, -7});  // a touchpad gives pixels
    // This check is fatal because the lines below index the reports.
    ASSERT_EQ(reported.size(), 3u);
    EXPECT_EQ(reported[0].location, QPointF(50, 150));
    EXPECT_EQ(reported[0].deltaY, 1.0) << "one notch is one line";
    EXPECT_EQ(reported[1].location, QPointF(50, 0));
    EXPECT_EQ(reported[1].deltaX, -2.0);
    EXPECT_EQ(reported[2].deltaX, 3.0);
    EXPECT_EQ(reported[2].deltaY, -7.0);
    EXPECT_EQ(timeline.property("wheelsBeneath").toInt(), 0) << "reported scrolls are consumed";
    // The property holds the latest scroll, at (70, 150), which is (50, 50) within the area.
    EXPECT_EQ(timeline.property("lastLocation").toPointF(), QPointF(50, 50)) << "QML reads the report too";

    // This point is left of the area and above it, so the event goes unreported and reaches the
    // mouse area beneath.
    sendWheel(timeline.window(), {10, 50}, {0, 120});  // outside
    EXPECT_EQ(reported.size(), 3u);
    EXPECT_EQ(timeline.property("wheelsBeneath").toInt(), 1);
}

TEST(ScrollWheelMonitor, ZoomsWithCtrlOrSuper) {
    QmlWindow timeline(kTimeline);
    auto* monitor = timeline.find<ScrollWheelMonitor>("wheel");
    std::vector<bool> zooms;
    QObject::connect(monitor, &ScrollWheelMonitor::action, [&](const ScrollWheel& wheel) { zooms.push_back(wheel.zoom); });
    // The first three sets contain Ctrl or Meta, which is the Super key on Linux, and must zoom;
    // an added Shift does not prevent it. Shift alone, Alt alone and no modifier must scroll.
    for (Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::KeyboardModifiers(Qt::MetaModifier),
                                            Qt::ControlModifier | Qt::ShiftModifier, Qt::KeyboardModifiers(Qt::ShiftModifier),
                                            Qt::KeyboardModifiers(Qt::AltModifier), Qt::KeyboardModifiers(Qt::NoModifier)})
        sendWheel(timeline.window(), {100, 200}, {0, 120}, {}, modifiers);
    EXPECT_EQ(zooms, (std::vector<bool>{true, true, true, false, false, false}));
    // The loop ended with a plain scroll, which left the QML property false, so another Ctrl
    // scroll is needed to see it turn true.
    sendWheel(timeline.window(), {100, 200}, {0, 120}, {}, Qt::ControlModifier);
    EXPECT_TRUE(timeline.property("lastZoom").toBool());
}

// The monitor fills the whole window, so only the open popup can keep a scroll from it.
TEST(ScrollWheelMonitor, APopupOverItKeepsItsScrolls) {
    QmlWindow withPopup(R"(
import QtQuick
import QtQuick.Controls
import Harmolade.Input
Window {
    width: 400; height: 400
    ScrollWheelMonitor { objectName: "wheel"; anchors.fill: parent }
    Popup { objectName: "menu"; x: 0; y: 0; width: 100; height: 100; ListView { anchors.fill: parent; model: 40; delegate: Item { width: 50; height: 10 } } }
}
)");
    auto* monitor = withPopup.find<ScrollWheelMonitor>("wheel");
    QSignalSpy reported(monitor, &ScrollWheelMonitor::action);
    QMetaObject::invokeMethod(withPopup.find<QObject>("menu"), "open");
    // Gives the event loop a turn after opening, before the first scroll is sent.
    QTest::qWait(1);
    // The popup covers 0 to 100 both ways: (50, 50) lies on it and (300, 300) well outside, so
    // just the second scroll is reported.
    sendWheel(withPopup.window(), {50, 50}, {0, -120});
    EXPECT_EQ(reported.size(), 0) << "over the popup";
    sendWheel(withPopup.window(), {300, 300}, {0, -120});
    EXPECT_EQ(reported.size(), 1) << "beside it";
}

// The catcher fills the button and is its child, so it lies on top and meets each click first. It
// has to keep right clicks and let left clicks fall through.
TEST(RightClickCatcher, TakesRightClicksOnly) {
    QmlWindow grid(R"(
import QtQuick
import QtQuick.Controls
import Harmolade.Input
Window {
    id: root
    width: 300; height: 200
    property int rightClicks: 0
    property int buttonClicks: 0
    Button {
        objectName: "chord"
        width: 100; height: 50
        onClicked: root.buttonClicks += 1
        RightClickCatcher { anchors.fill: parent; onAction: root.rightClicks += 1 }
    }
}
)");
    const QPoint centre = centreOf(*grid.item("chord"));
    // The right click counts once for the catcher and must not also press the button.
    QTest::mouseClick(&grid.window(), Qt::RightButton, Qt::NoModifier, centre);
    EXPECT_EQ(grid.property("rightClicks").toInt(), 1);
    EXPECT_EQ(grid.property("buttonClicks").toInt(), 0);

    // The right count stays at 1 from before, while the button's count goes from 0 to 1.
    QTest::mouseClick(&grid.window(), Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_EQ(grid.property("rightClicks").toInt(), 1);
    EXPECT_EQ(grid.property("buttonClicks").toInt(), 1) << "the left click reached the button beneath";
}
