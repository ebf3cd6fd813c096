import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Harmolade.Shell

// Device sync at work, at the top of the song list: the song arriving from another device with a
// progress bar, or how many new songs came from each device with a close button, or nothing.
// `model` is a LibrarySyncRowModel.
Item {
    id: syncRow
    property QtObject model: null

    readonly property string shows: model ? model.shows : ""
    readonly property int calloutSize: 13
    readonly property int captionSize: 11
    readonly property int margin: 10

    visible: shows !== ""
    implicitWidth: 320
    implicitHeight: shows === "arriving" ? arriving.implicitHeight + 2 * margin
                  : shows === "arrived" ? arrived.implicitHeight + 2 * margin
                  : 0

    ColumnLayout {
        id: arriving
        objectName: "arriving"
        visible: syncRow.shows === "arriving"
        anchors.fill: parent
        anchors.margins: syncRow.margin
        spacing: 4

        PlainLabel {
            objectName: "arrivingText"
            Layout.fillWidth: true
            text: syncRow.model ? syncRow.model.arrivingText : ""
            textFormat: Text.PlainText
            font.pixelSize: syncRow.calloutSize
            color: Theme.ink
            maximumLineCount: 1
            elide: Text.ElideRight
        }
        ProgressBar {
            objectName: "arrivingProgress"
            Layout.fillWidth: true
            from: 0
            to: 1
            value: syncRow.model ? syncRow.model.fraction : 0
        }
    }

    RowLayout {
        id: arrived
        objectName: "arrived"
        visible: syncRow.shows === "arrived"
        anchors.fill: parent
        anchors.margins: syncRow.margin
        spacing: 8

        // Takes the room the close button leaves, and wraps there: a long device name never pushes the
        // button out of the row.
        PlainLabel {
            objectName: "arrivedText"
            Layout.alignment: Qt.AlignVCenter
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            text: syncRow.model ? syncRow.model.arrivedText : ""
            textFormat: Text.PlainText
            font.pixelSize: syncRow.calloutSize
            color: Theme.ink
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        }
        ThemedToolButton {
            objectName: "closeButton"
            Layout.alignment: Qt.AlignVCenter
            flat: true
            display: AbstractButton.IconOnly
            icon.source: Icons.source(syncRow.model ? syncRow.model.closeSymbol : "xmark")
            icon.width: syncRow.captionSize
            icon.height: syncRow.captionSize
            icon.color: Theme.muted
            font.pixelSize: syncRow.captionSize
            font.bold: true
            Accessible.name: syncRow.model ? syncRow.model.closeLabel : ""
            onClicked: if (syncRow.model) syncRow.model.close()
        }
    }
}
