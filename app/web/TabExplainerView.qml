import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Harmolade.Shell
import Harmolade.Web

// How finding a tab online works: the search, the version to pick, and the site's Download button.
// Its one button calls the explainer's open().
Rectangle {
    id: view
    property TabExplainer explainer: null

    // Text sizes standing in for the title, headline, body and subheadline styles.
    readonly property int titleSize: 20
    readonly property int headlineSize: 15
    readonly property int bodySize: 14
    readonly property int subheadlineSize: 13

    color: Theme.ground
    implicitWidth: 420
    implicitHeight: 400

    component StepRow: RowLayout {
        id: row
        property int number: 0
        property string text: ""
        Layout.fillWidth: true
        spacing: 12
        PlainLabel {
            Layout.preferredWidth: 22
            Layout.alignment: Qt.AlignTop
            horizontalAlignment: Text.AlignHCenter
            text: row.number
            color: Theme.mark
            font.pixelSize: view.headlineSize
            font.weight: Font.DemiBold
        }
        PlainLabel {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            text: row.text
            textFormat: Text.PlainText
            color: Theme.ink
            font.pixelSize: view.bodySize
            wrapMode: Text.Wrap
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 18

        PlainLabel {
            objectName: "explainerTitle"
            text: "Find a tab online"
            color: Theme.ink
            font.pixelSize: view.titleSize
            font.bold: true
        }
        StepRow {
            objectName: "searchStep"
            number: 1
            text: view.explainer ? view.explainer.searchStep : ""
        }
        StepRow {
            number: 2
            text: view.explainer ? view.explainer.pickStep : ""
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 10
            StepRow {
                objectName: "downloadStep"
                number: 3
                text: view.explainer ? view.explainer.downloadStep : ""
            }
            // A picture of the site's download control.
            Rectangle {
                Layout.leftMargin: 34
                implicitWidth: picture.implicitWidth + 28
                implicitHeight: picture.implicitHeight + 16
                radius: 8
                color: Theme.raised
                border.color: Theme.mark
                border.width: 2
                Accessible.ignored: true
                RowLayout {
                    id: picture
                    anchors.centerIn: parent
                    spacing: 6
                    Image {
                        source: Icons.source("arrow.down.circle.fill")
                        sourceSize: Qt.size(16, 16)
                    }
                    PlainLabel {
                        text: "Download"
                        color: Theme.ink
                        font.pixelSize: view.subheadlineSize
                        font.bold: true
                    }
                }
            }
        }
        Item { Layout.fillHeight: true }
        Button {
            objectName: "findOnline"
            Layout.fillWidth: true
            Layout.minimumHeight: 30
            text: "Find online"
            onClicked: if (view.explainer) view.explainer.open()
            background: Rectangle {
                radius: 8
                color: parent.down ? Qt.darker(Theme.mark, 1.15) : Theme.mark
            }
            contentItem: PlainLabel {
                text: "Find online"
                color: Theme.onMark
                font.pixelSize: view.bodySize
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
