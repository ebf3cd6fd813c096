import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Harmolade.Shell

// The sign-in screen: the mark, a welcome and the corner button that closes it or skips sign-in.
Rectangle {
    id: view
    property var model: null

    color: Theme.ground

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        spacing: 20

        Item { Layout.fillHeight: true; Layout.minimumHeight: 24; Layout.preferredHeight: 24 }
        RevaDizMark {
            Layout.preferredWidth: 64
            Layout.preferredHeight: 64
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8
            Label {
                objectName: "signInTitle"
                text: view.model ? view.model.title : ""
                font.bold: true
                font.pixelSize: 28
                color: Theme.ink
            }
            Label {
                Layout.fillWidth: true
                text: view.model ? view.model.subtitle : ""
                wrapMode: Text.WordWrap
                color: Theme.muted
            }
        }
        Item { Layout.fillHeight: true; Layout.preferredHeight: 24 }
    }

    PressableStyle {
        id: cornerButton
        objectName: "signInCornerButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 4
        anchors.rightMargin: 8
        width: 44
        height: 44
        text: view.model ? view.model.cornerButtonTitle : ""
        Accessible.name: text
        ToolTip.visible: hovered
        ToolTip.text: text
        contentItem: Label {
            text: "\u2715"
            font.bold: true
            color: Theme.muted
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        onClicked: if (view.model) view.model.cornerButtonClicked()
    }
}
