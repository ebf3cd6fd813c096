import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Harmolade.Shell
import Harmolade.Practice
import Harmolade.Library

// One song of the library list: its artwork, its title over the detail line, and a small ring of how
// much of it is learned (with a check mark once it is). `row` is the song's SongRow value; the row
// keeps no state of its own.
Item {
    id: songRow
    property var row: null

    // Text sizes standing in for the body and caption styles.
    readonly property int bodySize: 14
    readonly property int captionSize: 11

    implicitWidth: 320
    implicitHeight: Math.max(48, texts.implicitHeight)

    RowLayout {
        anchors.fill: parent
        spacing: 12

        RoundedClip {
            objectName: "artworkFrame"
            Layout.preferredWidth: 48
            Layout.preferredHeight: 48
            Layout.alignment: Qt.AlignVCenter
            radius: 6

            Artwork {
                anchors.fill: parent
                url: songRow.row ? songRow.row.artworkURL : ""
            }
        }

        Column {
            id: texts
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.alignment: Qt.AlignVCenter
            spacing: 2

            PlainLabel {
                objectName: "title"
                width: parent.width
                text: songRow.row ? songRow.row.title : ""
                textFormat: Text.PlainText
                font.pixelSize: songRow.bodySize
                font.weight: Font.Medium
                color: Theme.ink
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            PlainLabel {
                objectName: "detail"
                width: parent.width
                text: songRow.row ? songRow.row.detail : ""
                textFormat: Text.PlainText
                font.pixelSize: songRow.captionSize
                color: Theme.muted
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }

        Item {
            id: ring
            objectName: "ring"
            visible: songRow.row ? songRow.row.hasRing : false
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            Layout.alignment: Qt.AlignVCenter

            Accessible.role: Accessible.ProgressBar
            Accessible.name: songRow.row ? songRow.row.ringLabel : ""

            ProgressRing {
                anchors.fill: parent
                fraction: songRow.row ? songRow.row.ringFraction : 0
                lineWidth: 3
            }
            IconImage {
                objectName: "learnedMark"
                anchors.centerIn: parent
                visible: songRow.row ? songRow.row.learnedMark : false
                width: 10
                height: 10
                sourceSize: Qt.size(width, height)
                source: Icons.source("checkmark")
                color: Theme.mark
            }
        }
    }
}
