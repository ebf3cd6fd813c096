import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Harmolade.Shell
import Harmolade.Input

// The loop control of the transport row: loops the bar being played with one click, and stops the
// loop and the selection with the next. While a selection loops it names the bars, with a cross.
// Everything it shows comes from the screen's transport.
Item {
    id: control

    property var screen: null
    property bool compact: false

    readonly property var transport: screen ? screen.transport : null
    readonly property var look: transport ? transport.loop : ({})
    readonly property var texts: transport ? transport.texts : ({})
    readonly property string text: (compact ? look.compactText : look.text) ?? ""
    readonly property bool xmark: (compact ? look.compactXmark : look.xmark) ?? false

    implicitWidth: pill.implicitWidth
    implicitHeight: pill.implicitHeight

    MacPill {
        id: pill
        objectName: "loopPill"
        anchors.fill: parent
        minHeight: 30
        focusPolicy: Qt.NoFocus
        font.pixelSize: 13
        on: control.look.on ?? false
        unlitColor: control.look.tint ? Theme[control.look.tint] : "transparent"
        text: control.text
        onClicked: if (control.transport) control.transport.toggleBarLoop()

        contentItem: Row {
            spacing: control.xmark ? 4 : 5
            IconImage {
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                sourceSize: Qt.size(16, 16)
                source: Icons.source("repeat")
                color: pill.foreground
            }
            PlainLabel {
                objectName: "loopText"
                anchors.verticalCenter: parent.verticalCenter
                visible: text !== ""
                text: control.text
                color: pill.foreground
                font: pill.font
            }
            IconImage {
                objectName: "loopCross"
                anchors.verticalCenter: parent.verticalCenter
                visible: control.xmark
                width: 10
                height: 10
                sourceSize: Qt.size(10, 10)
                source: Icons.source(control.texts.xmarkSymbol ?? "xmark")
                color: pill.foreground
            }
        }

        ToolTip.visible: hovered
        ToolTip.text: control.texts.loopHelp ?? ""
        ToolTip.delay: 700
        Accessible.name: control.look.accessibleName ?? ""
    }
}
