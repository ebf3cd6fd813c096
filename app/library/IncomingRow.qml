import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Harmolade.Shell
import Harmolade.Practice

// A song file being installed: a ring of the part done (lined up with the artwork of song rows), the
// song's title, and how far it is. `row` is an IncomingRow value.
Item {
    id: incomingRow
    property var row: null

    readonly property int bodySize: 14
    readonly property int captionSize: 11

    implicitWidth: 320
    implicitHeight: Math.max(48, texts.implicitHeight)

    RowLayout {
        anchors.fill: parent
        spacing: 12

        Item {
            Layout.preferredWidth: 48
            Layout.preferredHeight: 48
            Layout.alignment: Qt.AlignVCenter

            ProgressRing {
                objectName: "ring"
                anchors.centerIn: parent
                width: 24
                height: 24
                fraction: incomingRow.row ? incomingRow.row.fraction : 0
                lineWidth: 3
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
                text: incomingRow.row ? incomingRow.row.title : ""
                textFormat: Text.PlainText
                font.pixelSize: incomingRow.bodySize
                font.weight: Font.Medium
                color: Theme.ink
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            PlainLabel {
                objectName: "detail"
                width: parent.width
                text: incomingRow.row ? incomingRow.row.detail : ""
                textFormat: Text.PlainText
                font.pixelSize: incomingRow.captionSize
                color: Theme.muted
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }
    }
}
