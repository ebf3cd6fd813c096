import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Harmolade.Shell
import Harmolade.Library

// The sheet in which the user corrects a song's title, artist, album and genre: a modal window over
// the library window (its transientParent). The fields are filled each time it comes on screen;
// Cancel (or Escape) closes it, Save writes and closes it, or keeps it open with the error's message
// when the song could not be written. Every text and rule comes from `info`.
ThemedWindow {
    id: sheet
    property EditSongInfo info: null

    // Text sizes standing in for the headline, body and caption styles.
    readonly property int headlineSize: 15
    readonly property int bodySize: 14
    readonly property int captionSize: 11
    readonly property int labelWidth: 80

    title: info ? info.heading : ""
    flags: Qt.Dialog
    modality: Qt.WindowModal
    width: placement.width
    height: placement.height
    minimumWidth: width
    minimumHeight: height
    SheetPlacement {
        id: placement
        sheetWindow: sheet
        preferredWidth: 460
        preferredHeight: 420
    }

    onVisibleChanged: if (visible && info) info.fill()

    Connections {
        target: sheet.info
        function onFinished() { sheet.close() }
    }

    Shortcut {
        sequences: [StandardKey.Cancel]
        onActivated: if (sheet.info) sheet.info.cancel()
    }

    function saveIfAllowed() {
        if (sheet.info && sheet.info.saveEnabled) sheet.info.save()
    }

    header: ToolBar {
        background: Rectangle { color: Theme.ground }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            ThemedToolButton {
                objectName: "cancelButton"
                text: sheet.info ? sheet.info.cancelText : ""
                onClicked: if (sheet.info) sheet.info.cancel()
            }
            PlainLabel {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: sheet.title
                font.pixelSize: sheet.headlineSize
                font.weight: Font.DemiBold
                color: Theme.ink
                elide: Text.ElideRight
            }
            ThemedToolButton {
                objectName: "saveButton"
                text: sheet.info ? sheet.info.saveText : ""
                enabled: sheet.info ? sheet.info.saveEnabled : false
                opacity: enabled ? 1 : 0.4
                font.weight: Font.DemiBold
                onClicked: sheet.saveIfAllowed()
            }
        }
    }

    // One labelled field of the form, with a hairline under it unless it is the last.
    component FieldRow: Item {
        id: fieldRow
        property alias label: label.text
        property alias field: textField
        property string value
        property bool last: false
        signal edited(string text)
        Layout.fillWidth: true
        implicitHeight: 40

        RowLayout {
            anchors.fill: parent
            spacing: 12
            PlainLabel {
                id: label
                Layout.preferredWidth: sheet.labelWidth
                font.pixelSize: sheet.bodySize
                color: Theme.ink
            }
            TextField {
                id: textField
                Layout.fillWidth: true
                text: fieldRow.value
                placeholderText: label.text
                horizontalAlignment: TextInput.AlignRight
                font.pixelSize: sheet.bodySize
                selectByMouse: true
                background: null
                onTextEdited: fieldRow.edited(text)
                onAccepted: sheet.saveIfAllowed()
            }
        }
        Rectangle {
            visible: !fieldRow.last
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: Theme.ground
        }
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: parent.width
            spacing: 0

            RoundedClip {
                objectName: "artworkFrame"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 20
                Layout.bottomMargin: 20
                Layout.preferredWidth: 120
                Layout.preferredHeight: 120
                radius: 10

                Artwork {
                    anchors.fill: parent
                    url: sheet.info ? sheet.info.artworkURL : ""
                }
            }

            Rectangle {
                objectName: "fields"
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                implicitHeight: fieldColumn.implicitHeight
                radius: 10
                color: Theme.surface

                ColumnLayout {
                    id: fieldColumn
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.leftMargin: 14
                    anchors.rightMargin: 8
                    spacing: 0

                    FieldRow {
                        objectName: "titleRow"
                        label: sheet.info ? sheet.info.titleLabel : ""
                        value: sheet.info ? sheet.info.title : ""
                        onEdited: (text) => { if (sheet.info) sheet.info.title = text }
                        field.focus: true
                    }
                    FieldRow {
                        objectName: "artistRow"
                        label: sheet.info ? sheet.info.artistLabel : ""
                        value: sheet.info ? sheet.info.artist : ""
                        onEdited: (text) => { if (sheet.info) sheet.info.artist = text }
                    }
                    FieldRow {
                        objectName: "albumRow"
                        label: sheet.info ? sheet.info.albumLabel : ""
                        value: sheet.info ? sheet.info.album : ""
                        onEdited: (text) => { if (sheet.info) sheet.info.album = text }
                    }
                    FieldRow {
                        objectName: "genreRow"
                        label: sheet.info ? sheet.info.genreLabel : ""
                        value: sheet.info ? sheet.info.genre : ""
                        onEdited: (text) => { if (sheet.info) sheet.info.genre = text }
                        last: true
                    }
                }
            }

            PlainLabel {
                objectName: "credit"
                visible: sheet.info ? sheet.info.hasCredit : false
                Layout.fillWidth: true
                Layout.leftMargin: 34
                Layout.rightMargin: 34
                Layout.topMargin: 6
                text: sheet.info ? sheet.info.credit : ""
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.Wrap
                font.pixelSize: sheet.captionSize
                color: Theme.muted
            }

            PlainLabel {
                objectName: "error"
                visible: text.length > 0
                Layout.fillWidth: true
                Layout.leftMargin: 34
                Layout.rightMargin: 34
                Layout.topMargin: 10
                text: sheet.info ? sheet.info.error : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: sheet.captionSize
                color: Theme.tricky
            }

            Item { Layout.preferredHeight: 20 }
        }
    }
}
