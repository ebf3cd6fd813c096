import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Harmolade.Shell

// A song the maker's server suggests: a note tile, the title over the artist and the reason, and an
// add symbol. The list wraps it in the button that adds the song; for accessibility the row is one
// element. `row` is a SuggestionRow value.
Item {
    id: suggestionRow
    property var row: null

    readonly property int bodySize: 14
    readonly property int captionSize: 11
    readonly property int title3Size: 20

    implicitWidth: 320
    implicitHeight: Math.max(48, texts.implicitHeight)

    Accessible.role: Accessible.Button
    Accessible.name: row ? row.title + ", " + row.secondLine : ""
    Accessible.description: "Adds this song"

    RowLayout {
        anchors.fill: parent
        spacing: 12

        Rectangle {
            objectName: "noteTile"
            Layout.preferredWidth: 48
            Layout.preferredHeight: 48
            Layout.alignment: Qt.AlignVCenter
            radius: 6
            color: Qt.rgba(Theme.mark.r, Theme.mark.g, Theme.mark.b, 0.12)
            Accessible.ignored: true

            IconImage {
                anchors.centerIn: parent
                width: suggestionRow.title3Size
                height: width
                sourceSize: Qt.size(width, height)
                source: Icons.source("music.note")
                color: Theme.mark
            }
        }

        Column {
            id: texts
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.alignment: Qt.AlignVCenter
            spacing: 2
            Accessible.ignored: true

            PlainLabel {
                objectName: "title"
                width: parent.width
                text: suggestionRow.row ? suggestionRow.row.title : ""
                textFormat: Text.PlainText
                font.pixelSize: suggestionRow.bodySize
                font.weight: Font.Medium
                color: Theme.ink
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            PlainLabel {
                objectName: "detail"
                width: parent.width
                text: suggestionRow.row ? suggestionRow.row.secondLine : ""
                textFormat: Text.PlainText
                font.pixelSize: suggestionRow.captionSize
                color: Theme.muted
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }

        IconImage {
            objectName: "addSymbol"
            Layout.preferredWidth: suggestionRow.title3Size
            Layout.preferredHeight: suggestionRow.title3Size
            Layout.alignment: Qt.AlignVCenter
            sourceSize: Qt.size(suggestionRow.title3Size, suggestionRow.title3Size)
            source: Icons.source("plus.circle.fill")
            color: Theme.mark
            Accessible.ignored: true
        }
    }
}
