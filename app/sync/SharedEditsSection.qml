import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Harmolade.Shell

// Sharing fixes with other players, one section of the account sheet: a switch on the surface and a
// footer under it. Shows nothing while signed out; every text and rule comes from the
// SharedEditsSettings model.
ColumnLayout {
    id: section
    property var settings: null
    readonly property bool shown: !!(settings && settings.shown)

    visible: shown
    spacing: 6

    Rectangle {
        Layout.fillWidth: true
        implicitWidth: row.implicitWidth + 28
        implicitHeight: row.implicitHeight + 16
        radius: 10
        color: Theme.surface

        RowLayout {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 8
            anchors.topMargin: 8
            anchors.bottomMargin: 8
            spacing: 12

            PlainLabel {
                id: label
                objectName: "sharedEditsLabel"
                Layout.fillWidth: true
                text: section.shown ? section.settings.label : ""
                wrapMode: Text.Wrap
                font.pixelSize: 14
                color: Theme.ink
            }
            Switch {
                id: control
                objectName: "sharedEditsSwitch"
                Accessible.name: label.text
                checked: section.shown && section.settings.on
                indicator: Rectangle {
                    implicitWidth: 40
                    implicitHeight: 24
                    x: control.leftPadding
                    y: (control.height - height) / 2
                    radius: height / 2
                    color: control.checked ? Theme.mark : Theme.raised
                    Rectangle {
                        width: 20
                        height: 20
                        radius: 10
                        y: 2
                        x: control.checked ? parent.width - width - 2 : 2
                        color: Theme.ink
                    }
                }
                onToggled: {
                    section.settings.on = checked
                    checked = Qt.binding(function () { return section.shown && section.settings.on })
                }
            }
        }
    }

    PlainLabel {
        objectName: "sharedEditsFooter"
        Layout.fillWidth: true
        leftPadding: 14
        rightPadding: 14
        text: section.shown ? section.settings.footer : ""
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: Theme.muted
    }
}
