import QtQuick
import QtQuick.Controls
import Harmolade.Shell
import Harmolade.Song

// The "Change tab" sheet's content: its title and "Done" over the song's tab sources.
Rectangle {
    id: sheet
    property var screen: null
    readonly property var tabs: screen ? screen.tabs : null
    readonly property var texts: tabs ? tabs.texts : ({})

    implicitWidth: 480
    implicitHeight: 480
    color: Theme.ground

    Rectangle {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 48
        color: Theme.surface

        PlainLabel {
            objectName: "changeTabTitle"
            anchors.centerIn: parent
            text: sheet.texts.changeTabTitle || ""
            color: Theme.ink
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
        Button {
            objectName: "changeTabDone"
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            flat: true
            text: sheet.texts.done || ""
            onClicked: if (sheet.tabs) sheet.tabs.changingTab = false
            contentItem: PlainLabel {
                text: sheet.texts.done || ""
                color: Theme.mark
                font.pixelSize: 14
                font.weight: Font.DemiBold
                verticalAlignment: Text.AlignVCenter
            }
        }
    }

    TabSourcesPane {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        screen: sheet.screen
    }
}
