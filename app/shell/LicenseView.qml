import QtQuick
import QtQuick.Controls
import Harmolade.Shell

// The page of one credited component: its copyright lines and licence, the paper to cite and
// what was changed when there are any, a link to its source code, then its licence texts as
// selectable paragraphs once they are read. Paragraphs are made as they scroll into view.
ListView {
    id: view

    property alias name: licensePage.name
    property alias urlOpener: licensePage.urlOpener
    readonly property string title: licensePage.name
    readonly property LicensePage page: licensePage

    LicensePage {
        id: licensePage
    }

    clip: true
    leftMargin: 16
    rightMargin: 16
    topMargin: 16
    bottomMargin: 16
    spacing: 12
    model: licensePage.paragraphs
    ScrollBar.vertical: ScrollBar {}

    header: Column {
        width: view.width - view.leftMargin - view.rightMargin
        spacing: 12
        bottomPadding: 12

        Column {
            width: parent.width
            spacing: 4
            Repeater {
                model: licensePage.copyright
                delegate: TextEdit {
                    required property string modelData
                    width: parent.width
                    text: modelData
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: Theme.ink
                }
            }
            TextEdit {
                width: parent.width
                text: licensePage.license
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font.pixelSize: 12
                color: Theme.muted
            }
        }
        TextEdit {
            width: parent.width
            visible: licensePage.credit !== ""
            text: licensePage.credit
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.pixelSize: 11
            color: Theme.muted
        }
        TextEdit {
            width: parent.width
            visible: licensePage.changes !== ""
            text: licensePage.changes
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.pixelSize: 11
            color: Theme.muted
        }
        AbstractButton {
            objectName: "sourceCode"
            implicitWidth: link.implicitWidth
            implicitHeight: link.implicitHeight
            hoverEnabled: true
            contentItem: PlainLabel {
                id: link
                text: "Source code"
                font.pixelSize: 12
                font.weight: Font.DemiBold
                font.underline: parent.hovered
                color: Theme.mark
            }
            onClicked: licensePage.openSource()
        }
        Item {
            width: parent.width
            height: 9
            Rectangle {
                y: 4
                width: parent.width
                height: 1
                color: Theme.raised
            }
        }
    }

    delegate: TextEdit {
        required property string modelData
        width: view.width - view.leftMargin - view.rightMargin
        text: modelData
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        font.pixelSize: 11
        color: Theme.ink
    }
}
