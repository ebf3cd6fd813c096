import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Harmolade.Shell
import Harmolade.Input
import Harmolade.Practice
import Harmolade.Song

// The speed control of the transport row: the playback speed as a percent in a pill (with its symbol
// when there is room). A click opens the list of speeds, a long press the speed trainer, a right
// click a menu with the trainer. Everything it shows comes from the screen's transport.
Item {
    id: control

    property var screen: null
    // The row's compact flag; the label picks its own form by the room it gets.
    property bool compact: false
    // The row's narrowest form asks for the room of the percent alone, so the symbol goes.
    property bool shortLabel: false

    readonly property var transport: screen ? screen.transport : null
    readonly property var look: transport ? transport.speed : ({})
    readonly property var texts: transport ? transport.texts : ({})
    readonly property color unlitColor: look.tint ? Theme[look.tint] : "transparent"

    implicitWidth: shortLabel ? percentOnly.implicitWidth : label.implicitWidth
    implicitHeight: label.implicitHeight

    component SpeedPill: MacPill {
        minHeight: 30
        spacing: 4
        focusPolicy: Qt.NoFocus
        font.pixelSize: 13
        on: control.look.on ?? false
        unlitColor: control.unlitColor
    }

    // The tour's slow-down step rings this button.
    CoachTarget {
        anchors.fill: parent
        z: 1
        step: 3
        active: control.screen ? control.screen.tour.step === 3 : false
        targets: control.screen ? control.screen.coachTargets : null
    }

    FirstThatFits {
        id: label
        anchors.fill: parent

        SpeedPill {
            id: full
            objectName: "speedFull"
            text: control.look.text ?? ""
            icon.source: control.look.symbol ? Icons.source(control.look.symbol) : ""
        }
        SpeedPill {
            id: percentOnly
            objectName: "speedShort"
            text: control.look.compactText ?? ""
            display: AbstractButton.TextOnly
        }
    }

    // Clicks and long presses go to the handlers, not the pills: Qt sends no tap after a long press.
    Item {
        objectName: "speedTaps"
        anchors.fill: parent
        TapHandler {
            gesturePolicy: TapHandler.ReleaseWithinBounds
            longPressThreshold: 0.45
            dragThreshold: 10
            onTapped: if (control.transport) control.transport.speedButtonTapped()
            onLongPressed: if (control.transport) control.transport.speedButtonLongPressed()
        }
        TapHandler {
            acceptedButtons: Qt.RightButton
            onTapped: trainerMenu.popup()
        }
    }

    ToolTip.visible: (full.hovered || percentOnly.hovered) && !speeds.visible && !trainerMenu.visible  // not over what it opened
    ToolTip.text: texts.speedHelp ?? ""
    ToolTip.delay: 700

    Accessible.role: Accessible.Button
    Accessible.name: look.accessibleName ?? ""
    Accessible.description: texts.speedHint ?? ""
    Accessible.onPressAction: if (transport) transport.speedButtonTapped()

    TransportMenu {
        id: trainerMenu
        objectName: "speedMenu"
        KeyedMenuItem {
            text: control.texts.speedTrainer ?? ""
            onTriggered: if (control.transport) control.transport.showSpeedTrainer()
        }
    }

    // Opens above the button in the bottom row.
    WindowPopup {
        id: speeds
        objectName: "speedList"
        width: 220
        padding: 0
        topPadding: 6
        bottomPadding: 6
        onClosed: if (control.transport) control.transport.showingSpeeds = false

        background: Rectangle {
            color: Theme.raised
            radius: 10
            border.color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.12)
        }

        contentItem: Column {
            spacing: 0
            Repeater {
                model: control.transport ? control.transport.speedRows : []
                delegate: SpeedRow {
                    required property var modelData
                    width: speeds.availableWidth
                    percentText: modelData.text
                    current: modelData.checked
                    onClicked: control.transport.chooseSpeed(modelData.rate)
                }
            }
            PlainLabel {
                objectName: "speedHint"
                width: speeds.availableWidth
                leftPadding: 16
                rightPadding: 16
                topPadding: 8
                bottomPadding: 8
                text: control.texts.speedHint ?? ""
                wrapMode: Text.Wrap
                color: Theme.muted
                font.pixelSize: 11
            }
        }
    }

    Connections {
        target: control.transport
        function onShowingSpeedsChanged() {
            // Of a row's full and compact forms only the one shown opens its list.
            if (control.transport.showingSpeeds && control.visible) speeds.open()
            else speeds.close()
        }
    }
}
