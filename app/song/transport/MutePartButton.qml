import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Harmolade.Shell
import Harmolade.Input
import Harmolade.Practice
import Harmolade.Song

// The mute-your-part button of the transport row: takes the user's part out of the mix, with the
// speaker and the user's instrument (or the speaker alone where the row is narrow), and the ear
// badge while listen-then-play is on. Its context menu switches listen-then-play; Qt Quick has no
// named accessibility actions, so the menu item is how assistive tools reach the switch as well.
Item {
    id: control

    property var screen: null
    // The narrow row: the speaker alone.
    property bool compact: false

    readonly property var panel: screen ? screen.transport.panel : null
    readonly property var look: panel ? panel.mutePart : ({})

    // The narrow row offers only the speaker's width, and the label follows.
    implicitWidth: compact ? label.Layout.minimumWidth : label.implicitWidth
    implicitHeight: label.implicitHeight
    width: implicitWidth
    height: implicitHeight

    component MutePill: MacPill {
        minHeight: 30
        focusPolicy: Qt.NoFocus
        font.pixelSize: 14
        font.weight: Font.DemiBold
        on: control.look.muted ?? false
        display: AbstractButton.IconOnly
        icon.source: control.look.speakerSymbol ? Icons.source(control.look.speakerSymbol) : ""
        onClicked: if (control.screen) control.screen.transport.toggleMutePart()
        Accessible.name: control.look.accessibleName ?? ""
        Accessible.description: control.look.accessibleValue ?? ""
    }

    // The tour's mute step rings this button.
    CoachTarget {
        anchors.fill: parent
        z: 1
        step: 1
        active: control.screen ? control.screen.tour.step === 1 : false
        targets: control.screen ? control.screen.coachTargets : null
    }

    FirstThatFits {
        id: label
        anchors.fill: parent

        MutePill {
            id: withInstrument
            objectName: "mutePartFull"
            contentItem: Row {
                spacing: 4
                IconImage {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    sourceSize: Qt.size(16, 16)
                    source: withInstrument.icon.source
                    color: withInstrument.foreground
                }
                IconImage {
                    objectName: "instrumentIcon"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    sourceSize: Qt.size(16, 16)
                    source: control.look.instrumentSymbol ? Icons.source(control.look.instrumentSymbol) : ""
                    color: withInstrument.foreground
                }
            }
        }
        MutePill {
            objectName: "mutePartSpeaker"
        }
    }

    // The ear badge while listen-then-play is on.
    Rectangle {
        objectName: "listenThenPlayBadge"
        visible: control.look.listenThenPlay ?? false
        x: control.width - width / 2 - 2
        y: -height / 2 + 2
        width: 16
        height: 16
        radius: 8
        color: Theme.mark
        IconImage {
            anchors.centerIn: parent
            width: 10
            height: 10
            sourceSize: Qt.size(10, 10)
            source: control.panel ? Icons.source(control.panel.texts.badgeSymbol) : ""
            color: Theme.onMark
        }
    }

    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered && !menu.visible  // not over the menu it opened
    ToolTip.text: control.look.help ?? ""
    ToolTip.delay: 700

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: menu.popup()
    }

    TransportMenu {
        id: menu
        objectName: "mutePartMenu"
        width: 300

        KeyedMenuItem {
            objectName: "listenThenPlayItem"
            text: control.look.menuTitle ?? ""
            onTriggered: if (control.screen) control.screen.songPractice.toggleListenThenPlay()
            contentItem: Row {
                spacing: 10
                IconImage {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    sourceSize: Qt.size(16, 16)
                    source: control.look.menuSymbol ? Icons.source(control.look.menuSymbol) : ""
                    color: Theme.ink
                }
                Column {
                    PlainLabel {
                        text: control.look.menuTitle ?? ""
                        color: Theme.ink
                        font.pixelSize: 13
                    }
                    PlainLabel {
                        text: control.look.menuSubtitle ?? ""
                        color: Theme.muted
                        font.pixelSize: 11
                    }
                }
            }
        }
    }
}
