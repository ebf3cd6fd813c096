import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Harmolade.Shell
import Harmolade.Input

// The add-a-song sheet: a modal window over the library window that searches for a song and adds the
// one picked, then reports its library id through `picked`. Until song finding arrives it only holds
// the search text it was opened with.
ThemedWindow {
    id: sheet
    // The first text of the search field.
    property string initialQuery: ""
    signal picked(string songId)

    title: "Add a Song"
    flags: Qt.Dialog
    modality: Qt.WindowModal
    width: 520
    height: 360
    minimumWidth: 460
    minimumHeight: 320

    onVisibleChanged: if (visible) search.text = initialQuery

    Shortcut {
        sequences: [StandardKey.Cancel]
        onActivated: sheet.close()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 14

        SearchField {
            id: search
            objectName: "findField"
            Layout.fillWidth: true
            placeholderText: "Songs, artists, albums"
        }
        Label {
            Layout.fillWidth: true
            text: "Finding songs comes in a later version. Add an audio file instead."
            wrapMode: Text.WordWrap
            color: Theme.muted
        }
        Item { Layout.fillHeight: true }
        Button {
            Layout.alignment: Qt.AlignRight
            text: "Close"
            onClicked: sheet.close()
        }
    }
}
