import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Harmolade.Shell

// The words settings, one section of the account screen: whether songs are transcribed by themselves
// and whether swear words are shown. Shown only where speech can be transcribed; every text and rule
// comes from the WordsSettings model.
ColumnLayout {
    id: section
    property var settings: null
    readonly property bool shown: !!(settings && settings.shown)

    visible: shown
    spacing: 6

    // A labelled switch on the section's surface.
    component SwitchRow: RowLayout {
        id: row
        property alias text: label.text
        property alias checked: control.checked
        property alias switchEnabled: control.enabled
        property alias switchName: control.objectName
        signal toggled(bool on)
        Layout.fillWidth: true
        spacing: 12
        PlainLabel {
            id: label
            Layout.fillWidth: true
            color: Theme.ink
            elide: Text.ElideRight
        }
        Switch {
            id: control
            Accessible.name: label.text
            onToggled: row.toggled(checked)
            indicator: Rectangle {
                implicitWidth: 40
                implicitHeight: 22
                x: control.leftPadding
                y: (control.height - height) / 2
                radius: height / 2
                opacity: control.enabled ? 1 : 0.5
                color: control.checked ? Theme.mark : Theme.raised
                Rectangle {
                    width: 18
                    height: 18
                    radius: 9
                    y: 2
                    x: control.checked ? parent.width - width - 2 : 2
                    color: "white"
                }
            }
        }
    }

    PlainLabel {
        objectName: "wordsHeader"
        leftPadding: 4
        text: section.shown ? section.settings.header : ""
        font.bold: true
        color: Theme.muted
    }

    Rectangle {
        Layout.fillWidth: true
        implicitWidth: rows.implicitWidth + 24
        implicitHeight: rows.implicitHeight + 24
        radius: 8
        color: Theme.surface

        ColumnLayout {
            id: rows
            anchors.fill: parent
            anchors.margins: 12
            spacing: 10

            SwitchRow {
                switchName: "automaticSwitch"
                text: section.shown ? section.settings.automaticLabel : ""
                checked: section.shown && section.settings.automatic
                onToggled: function (on) {
                    section.settings.automatic = on
                    checked = Qt.binding(function () { return section.shown && section.settings.automatic })
                }
            }

            SwitchRow {
                switchName: "swearWordsSwitch"
                text: section.shown ? section.settings.swearWordsLabel : ""
                checked: section.shown && section.settings.swearWords
                switchEnabled: section.shown && !section.settings.checking
                // Turning it on waits for the age question; until then the switch shows the setting.
                onToggled: function (on) {
                    section.settings.setSwearWords(on)
                    checked = Qt.binding(function () { return section.shown && section.settings.swearWords })
                }
            }
        }
    }

    PlainLabel {
        objectName: "wordsFooter"
        Layout.fillWidth: true
        leftPadding: 4
        text: section.shown ? section.settings.footer : ""
        wrapMode: Text.Wrap
        font.pixelSize: 11
        color: Theme.muted
    }

    // Why swear words stay hidden; closing it in any way clears the reason.
    Dialog {
        id: alert
        objectName: "swearWordsAlert"
        x: (section.width - width) / 2
        y: (section.height - height) / 2
        modal: true
        padding: 20
        topPadding: 8
        bottomPadding: 8
        title: section.shown ? section.settings.problemTitle : ""
        background: Rectangle {
            color: Theme.raised
            radius: 10
            border.color: Theme.tile
        }
        header: PlainLabel {
            text: alert.title
            font.bold: true
            color: Theme.ink
            padding: 20
            bottomPadding: 0
        }
        PlainLabel {
            objectName: "swearWordsProblem"
            width: 280
            text: section.shown ? section.settings.problem : ""
            wrapMode: Text.Wrap
            color: Theme.ink
        }
        footer: Item {
            implicitWidth: okButton.implicitWidth + 32
            implicitHeight: okButton.implicitHeight + 24
            Button {
                id: okButton
                objectName: "swearWordsAlertOk"
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: section.shown ? section.settings.problemButton : ""
                highlighted: true
                onClicked: alert.close()
            }
        }
        onClosed: if (section.settings) section.settings.dismissProblem()
    }

    Connections {
        target: section.settings
        function onProblemChanged() {
            if (section.settings.problem !== "") alert.open()
            else alert.close()
        }
    }

    AgeQuestionDialog {
        x: (section.width - width) / 2
        y: (section.height - height) / 2
        question: section.shown ? section.settings.ageQuestion : null
    }
}
