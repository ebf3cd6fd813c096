import QtQuick
import QtQuick.Controls
import Harmolade.Shell

// The screen's transient notice in a capsule, at the foot of the tab or of the chord grid. The text is
// shown as it is (a song title in it is never read as markup).
Item {
    id: capsule
    property var screen: null
    readonly property string text: screen ? screen.note : ""

    implicitWidth: body.width + 20
    implicitHeight: text === "" ? 0 : body.height + 20
    opacity: text === "" ? 0 : 1
    visible: opacity > 0
    Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }

    Rectangle {
        id: body
        anchors.centerIn: parent
        width: Math.min(label.implicitWidth + 28, capsule.parent ? capsule.parent.width - 20 : label.implicitWidth + 28)
        height: label.implicitHeight + 16
        radius: height / 2
        color: Theme.raised

        PlainLabel {
            id: label
            objectName: "notice"
            anchors.centerIn: parent
            width: parent.width - 28
            horizontalAlignment: Text.AlignHCenter
            text: capsule.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.ink
            font.pixelSize: 12
            font.weight: Font.DemiBold
        }
    }
}
