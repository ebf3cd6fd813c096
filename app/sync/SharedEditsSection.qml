import QtQuick
import QtQuick.Controls
import Harmolade.Shell

// Sharing fixes with other players, on the account sheet. Stand-in until shared edits arrive: one row
// saying so.
Rectangle {
    implicitWidth: 400
    implicitHeight: standIn.implicitHeight + 24
    radius: 10
    color: Theme.surface

    Label {
        id: standIn
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        text: "Sharing your fixes with other players comes in a later version."
        wrapMode: Text.Wrap
        font.pixelSize: 13
        color: Theme.muted
    }
}
