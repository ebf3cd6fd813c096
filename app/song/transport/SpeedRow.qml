import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Harmolade.Shell

// One row of a speed list: the percent, and a checkmark on the speed that plays now.
RowPressStyle {
    id: row

    property string percentText: ""
    property bool current: false

    leftPadding: 16
    rightPadding: 16
    topPadding: 9
    bottomPadding: 9
    focusPolicy: Qt.NoFocus
    Accessible.name: percentText
    Accessible.checked: current

    contentItem: RowLayout {
        spacing: 8
        PlainLabel {
            text: row.percentText
            color: Theme.ink
            font.pixelSize: 14
        }
        Item { Layout.fillWidth: true }
        IconImage {
            objectName: "checkmark"
            visible: row.current
            Layout.preferredWidth: 14
            Layout.preferredHeight: 14
            sourceSize: Qt.size(14, 14)
            source: Icons.source("checkmark")
            color: Theme.mark
        }
    }
}
