import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Harmolade.Shell
import Harmolade.Input

// One stem of the mix: its mute button, its colour and name, its volume (0 to 1.5) and its solo.
// Everything it shows comes from the panel's mix row for the stem.
RowLayout {
    id: row

    property var screen: null
    // The stem's name: "bass", …
    property string stem: ""

    readonly property var transport: screen ? screen.transport : null
    readonly property var panel: transport ? transport.panel : null
    readonly property var values: (panel ? panel.mixRows.find(entry => entry.name === stem) : undefined) ?? ({})
    readonly property color stemColor: {
        const color = Theme.stemColor(row.stem)
        return color !== undefined && color !== null ? color : Theme.muted
    }

    spacing: 8

    AbstractButton {
        id: mute
        objectName: "stemMute"
        Layout.preferredWidth: 24
        Layout.preferredHeight: 24
        focusPolicy: Qt.NoFocus
        contentItem: IconImage {
            sourceSize: Qt.size(16, 16)
            fillMode: Image.Pad
            source: row.values.muteSymbol ? Icons.source(row.values.muteSymbol) : ""
            color: row.values.muted ? Theme.mark : Theme.ink
        }
        onClicked: if (row.transport) row.transport.toggleMute(row.stem)
        Accessible.name: row.values.muteName ?? ""
    }

    Row {
        Layout.preferredWidth: 92
        spacing: 8
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 9
            height: 9
            radius: 4.5
            color: row.stemColor
        }
        PlainLabel {
            objectName: "stemLabel"
            anchors.verticalCenter: parent.verticalCenter
            width: 92 - 17
            text: row.values.label ?? ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.ink
            font.pixelSize: 13
        }
    }

    Slider {
        id: volume
        objectName: "stemVolume"
        Layout.fillWidth: true
        Layout.minimumWidth: 10
        from: 0
        to: 1.5
        value: row.values.volume ?? 1
        focusPolicy: Qt.NoFocus
        onMoved: if (row.panel) row.panel.setVolume(row.stem, value)
        Accessible.name: row.values.volumeName ?? ""

        background: Rectangle {
            x: volume.leftPadding
            y: volume.topPadding + volume.availableHeight / 2 - height / 2
            implicitWidth: 120
            implicitHeight: 4
            width: volume.availableWidth
            height: 4
            radius: 2
            color: Theme.raised
            Rectangle {
                width: volume.visualPosition * parent.width
                height: parent.height
                radius: 2
                color: row.stemColor
            }
        }
        handle: Rectangle {
            x: volume.leftPadding + volume.visualPosition * (volume.availableWidth - width)
            y: volume.topPadding + volume.availableHeight / 2 - height / 2
            implicitWidth: 14
            implicitHeight: 14
            radius: 7
            color: "white"
            border.color: Qt.rgba(0, 0, 0, 0.25)
        }
    }

    MacPill {
        objectName: "stemSolo"
        minHeight: 22
        focusPolicy: Qt.NoFocus
        font.pixelSize: 11
        font.weight: Font.DemiBold
        display: AbstractButton.TextOnly
        text: row.panel ? row.panel.texts.solo : ""
        on: row.values.soloed ?? false
        onClicked: if (row.transport) row.transport.toggleSolo(row.stem)
        Accessible.name: row.values.soloName ?? ""
    }
}
