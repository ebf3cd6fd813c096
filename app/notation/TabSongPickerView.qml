import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Harmolade.Shell
import Harmolade.Input
import Harmolade.Notation

// The sheet in which the user picks the song an arriving tab belongs to: "Cancel", the title, a
// search field and the songs, newest first. Rows and texts come from `picker`.
Rectangle {
    id: view
    property TabSongPicker picker: null

    // Text sizes standing in for the headline, body and caption styles.
    readonly property int headlineSize: 15
    readonly property int bodySize: 14
    readonly property int captionSize: 11

    implicitWidth: 480
    implicitHeight: 480
    color: Theme.ground

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The navigation bar: "Cancel" in the leading place, the title in the middle.
        Item {
            Layout.fillWidth: true
            implicitHeight: 48
            AbstractButton {
                id: cancel
                objectName: "cancelButton"
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: view.picker ? view.picker.cancelText : ""
                Accessible.name: text
                onClicked: if (view.picker) view.picker.cancel()
                contentItem: PlainLabel {
                    text: cancel.text
                    color: Theme.mark
                    font.pixelSize: view.bodySize
                }
            }
            PlainLabel {
                objectName: "title"
                anchors.centerIn: parent
                text: view.picker ? view.picker.title : ""
                color: Theme.ink
                font.pixelSize: view.headlineSize
                font.weight: Font.DemiBold
            }
        }

        SearchField {
            id: search
            objectName: "searchField"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: 8
            placeholderText: view.picker ? view.picker.searchPrompt : ""
            text: view.picker ? view.picker.query : ""
            onTextEdited: if (view.picker) view.picker.query = text
        }

        ListView {
            id: songs
            objectName: "songList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: view.picker
            spacing: 1
            ScrollBar.vertical: ScrollBar {}
            delegate: AbstractButton {
                id: row
                required property int index
                required property string title
                required property string caption
                objectName: "songRow"
                width: ListView.view.width
                leftPadding: 16
                rightPadding: 16
                topPadding: 8
                bottomPadding: 8
                hoverEnabled: true
                text: title
                Accessible.name: caption === "" ? title : title + ", " + caption
                onClicked: view.picker.pick(index)
                background: Rectangle {
                    color: Theme.surface
                    Rectangle {
                        anchors.fill: parent
                        color: Theme.ink
                        opacity: row.hovered ? 0.07 : 0
                    }
                }
                contentItem: Column {
                    spacing: 2
                    PlainLabel {
                        width: parent.width
                        text: row.title
                        color: Theme.ink
                        font.pixelSize: view.bodySize
                        elide: Text.ElideRight
                    }
                    // Present even when empty, so every row has the same height.
                    PlainLabel {
                        objectName: "caption"
                        width: parent.width
                        text: row.caption
                        color: Theme.muted
                        font.pixelSize: view.captionSize
                        elide: Text.ElideRight
                    }
                }
            }
        }
    }
}
