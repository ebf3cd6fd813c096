/*
 * Shows transport controls from QML in a real window and drives them with synthetic mouse input.
 * The constructor hands the QML and the song screen to showScreenQml(), keeps the object it
 * returns as owner, and takes the root item from it for lookups and resizing. Tests then find
 * controls by their objectName, so the names in the QML texts are part of the interface. Resizing,
 * clicking and holding each end by running the event loop for 20 ms, so that bindings and handlers
 * can react before the test looks.
 */
#include "tests/app/song/TransportHost.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include "app/song/SongScreen.h"
#include "tests/app/song/ScreenQmlHost.h"
#include "tests/support/WaitUntil.h"

namespace harmolade::test {

namespace {

const char* kHost = R"(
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
        spacing: 16
        Row {
            spacing: 8
            PitchMenu { objectName: "pitch"; screen: host.screen }
            LoopButton { objectName: "loop"; screen: host.screen }
            SpeedButton { objectName: "speed"; screen: host.screen }
            MetronomeMenu { objectName: "clicks"; screen: host.screen }
        }
        Row {
            spacing: 8
            PitchMenu { objectName: "compactPitch"; screen: host.screen; compact: true }
            LoopButton { objectName: "compactLoop"; screen: host.screen; compact: true }
            // The speed button drops its symbol when it gets less room than it asks for.
            SpeedButton { objectName: "narrowSpeed"; screen: host.screen; width: implicitWidth - 10 }
            MetronomeMenu { objectName: "compactClicks"; screen: host.screen; compact: true }
        }
    }
    TransportSheets { objectName: "sheets"; screen: host.screen }
}
)";

// Scene coordinates are what the mouse functions of QTest expect; an item's own x and y are
// relative to its parent.
QPointF middle(QQuickItem& item) { return item.mapToScene(QPointF(item.width() / 2, item.height() / 2)); }

}  // namespace

// The binding counts its own evaluations in a field of a plain JavaScript object. Changing such a
// field sends no change signal, so the count does not trigger the binding again; a notifying QML
// property in its place would make a binding loop.
const char* const TransportHost::kPlayerPanelHost = R"(
import QtQuick
import Harmolade.Shell
import Harmolade.Song

Rectangle {
    id: host
    property var screen: null
    color: Theme.surface

    property var counter: ({ evaluations: 0 })
    readonly property real screenLevel: {
        const value = panel.implicitHeight + panel.implicitWidth + (panel.collapsed ? 1 : 0)
            + (host.screen ? host.screen.player.duration : 0)
        host.counter.evaluations += 1
        return value
    }
    function screenLevelEvaluations() { return counter.evaluations }

    PlayerPanel {
        id: panel
        objectName: "panel"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: implicitHeight
        screen: host.screen
    }
    PreparationStatus {
        objectName: "preparationStatus"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 120
        screen: host.screen
    }
}
)";

TransportHost::TransportHost(SongScreen& screen, int width, int height) : TransportHost(screen, kHost, width, height) {}

TransportHost::TransportHost(SongScreen& screen, const QByteArray& qml, int width, int height) {
    owner_ = showScreenQml(view_, screen, qml, QStringLiteral("TransportHost.qml"), width, height);
    // A borrowed pointer into what owner_ holds. The QML's root has to be an Item, or this is null
    // and root() has nothing to return.
    root_ = qobject_cast<QQuickItem*>(owner_.get());
}

void TransportHost::resize(int width, int height) {
    view_.resize(width, height);
    root_->setSize(QSizeF(width, height));
    spinEvents(std::chrono::milliseconds(20));
}

void TransportHost::click(QQuickItem& item, Qt::MouseButton button) {
    // The item's own window is used because this function is static and has no view of its own to
    // go by.
    QTest::mouseClick(item.window(), button, {}, middle(item).toPoint());
    spinEvents(std::chrono::milliseconds(20));
}

void TransportHost::hold(QQuickItem& item, int ms) {
    const QPoint at = middle(item).toPoint();
    QTest::mousePress(item.window(), Qt::LeftButton, {}, at);
    // qWait() keeps the event loop running, so press-and-hold timers can fire before the release.
    // A plain sleep would block them.
    QTest::qWait(ms);
    QTest::mouseRelease(item.window(), Qt::LeftButton, {}, at);
    spinEvents(std::chrono::milliseconds(20));
}

}  // namespace harmolade::test
