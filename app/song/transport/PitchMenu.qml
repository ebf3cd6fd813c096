import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Harmolade.Shell
import Harmolade.Input

// The pitch control of the transport row: the transposition in a pill, and a menu with the tuner
// and the half steps from +6 to -6, marking the one that brings the tab to standard tuning.
// Everything it shows comes from the screen's transport.
Item {
    id: control

    property var screen: null
    property bool compact: false

    readonly property var transport: screen ? screen.transport : null
    readonly property var look: transport ? transport.pitch : ({})
    readonly property var texts: transport ? transport.texts : ({})
    readonly property string symbol: (compact ? look.compactSymbol : look.symbol) ?? ""
    readonly property string text: (compact ? look.compactText : look.text) ?? ""

    implicitWidth: pill.implicitWidth
    implicitHeight: pill.implicitHeight


    MacPill {
        id: pill
        objectName: "pitchPill"
        anchors.fill: parent
        minHeight: 30
        spacing: 5
        focusPolicy: Qt.NoFocus
        font.pixelSize: 13
        on: control.look.on ?? false
        unlitColor: control.look.tint ? Theme[control.look.tint] : "transparent"
        text: control.text
        icon.source: control.symbol !== "" ? Icons.source(control.symbol) : ""
        display: control.text === "" ? AbstractButton.IconOnly
               : control.symbol === "" ? AbstractButton.TextOnly : AbstractButton.TextBesideIcon
        onClicked: menu.openBeside(control)

        ToolTip.visible: hovered && !menu.visible  // not over the menu it opened
        ToolTip.text: control.texts.pitchHelp ?? ""
        ToolTip.delay: 700
        Accessible.name: control.look.accessibleName ?? ""
    }

    TransportMenu {
        id: menu
        objectName: "pitchMenu"
        width: 280

        KeyedMenuItem {
            objectName: "tunerItem"
            text: control.texts.tunerTitle ?? ""
            keyText: control.texts.tunerKey ?? ""
            onTriggered: if (control.transport) control.transport.openTuner()
            contentItem: RowLayout {
                spacing: 10
                IconImage {
                    Layout.preferredWidth: 16
                    Layout.preferredHeight: 16
                    sourceSize: Qt.size(16, 16)
                    source: control.texts.tunerSymbol ? Icons.source(control.texts.tunerSymbol) : ""
                    color: Theme.ink
                }
                Column {
                    Layout.fillWidth: true
                    PlainLabel {
                        text: control.texts.tunerTitle ?? ""
                        color: Theme.ink
                        font.pixelSize: 13
                    }
                    PlainLabel {
                        objectName: "tunerSubtitle"
                        text: control.transport ? control.transport.tunerSubtitle : ""
                        color: Theme.muted
                        font.pixelSize: 11
                    }
                }
                PlainText {
                    objectName: "menuItemKey"
                    visible: text !== ""
                    text: control.texts.tunerKey ?? ""
                    color: Theme.ink
                    opacity: 0.6
                }
            }
        }

        MenuSeparator {}

        PlainLabel {
            id: pitchTitle
            leftPadding: 12
            topPadding: 6
            bottomPadding: 2
            text: control.texts.pitchTitle ?? ""
            color: Theme.muted
            font.pixelSize: 11
            font.weight: Font.DemiBold
        }

        // The thirteen half steps, +6 first, below their title; each entry keeps its place and follows
        // its values. Put in by hand: made within an asynchronous load (the song screen in the library
        // window), a Repeater placed straight in a Menu gets its items out of order and Qt cannot stack
        // them among the menu's own.
        Instantiator {
            model: 13
            // Within an asynchronous load the entries come in any order: each goes after the title
            // and after the entries above it that came already.
            onObjectAdded: (index, object) => {
                let at = 0
                while (at < menu.count && menu.itemAt(at) !== pitchTitle) ++at
                ++at
                while (at < menu.count && menu.itemAt(at).objectName.startsWith("pitchEntry") && menu.itemAt(at).index < index)
                    ++at
                menu.insertItem(at, object)
            }
            delegate: KeyedMenuItem {
                id: entry
                required property int index
                readonly property var values: control.transport ? control.transport.pitchEntries[index] : null
                objectName: "pitchEntry" + index
                text: values ? values.text : ""
                onTriggered: if (control.transport && values) control.transport.setSemitones(values.semitones)
                contentItem: RowLayout {
                    spacing: 8
                    Item {
                        Layout.preferredWidth: 14
                        Layout.preferredHeight: 14
                        IconImage {
                            anchors.fill: parent
                            visible: entry.values ? entry.values.checked : false
                            sourceSize: Qt.size(14, 14)
                            source: Icons.source("checkmark")
                            color: Theme.mark
                        }
                    }
                    PlainLabel {
                        Layout.fillWidth: true
                        text: entry.text
                        color: Theme.ink
                        font.pixelSize: 13
                    }
                }
            }
        }

        PlainLabel {
            objectName: "standardTuningFooter"
            width: menu.availableWidth
            visible: text !== ""
            height: visible ? implicitHeight : 0
            leftPadding: 12
            rightPadding: 12
            topPadding: 6
            bottomPadding: 4
            text: control.transport ? control.transport.standardTuningFooter : ""
            wrapMode: Text.Wrap
            color: Theme.muted
            font.pixelSize: 11
        }
    }
}
