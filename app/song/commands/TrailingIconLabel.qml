import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Harmolade.Shell

// A label whose icon comes after its title, 4 apart, centred vertically ("Later ›").
Row {
    id: label
    property string text: ""
    property url iconSource: ""
    property int iconSize: 14
    property color color: "white"
    property font font

    spacing: 4

    PlainLabel {
        anchors.verticalCenter: parent.verticalCenter
        text: label.text
        font: label.font
        color: label.color
        maximumLineCount: 1
    }
    IconImage {
        anchors.verticalCenter: parent.verticalCenter
        visible: label.iconSource != ""
        source: label.iconSource
        width: label.iconSize
        height: label.iconSize
        sourceSize: Qt.size(label.iconSize, label.iconSize)
        color: label.color
    }
}
