import QtQuick
import QtQuick.Controls
import Harmolade.Shell

// The credits of the components the application is built on, in sections; choosing one shows
// its page with the licence texts. Hosts its own navigation: a bar with the title and, on a
// component's page, a way back. Pushed on a screen that has its own bar, it takes that bar's place:
// its way back then also leaves the list (`leaves`).
Item {
    id: view

    // The application's UrlOpener for the source-code links.
    property QtObject urlOpener: null
    // Its bar offers a way back from the list too, which asks to leave.
    property bool leaves: false
    signal leaveRequested()

    implicitWidth: 600
    implicitHeight: 640

    Rectangle {
        anchors.fill: parent
        color: Theme.ground
    }

    Item {
        id: bar
        width: parent.width
        height: 44

        AbstractButton {
            id: back
            objectName: "back"
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            visible: stack.depth > 1 || view.leaves
            padding: 8
            hoverEnabled: true
            contentItem: PlainLabel {
                text: "‹ Back"
                font.pixelSize: 13
                color: Theme.mark
                opacity: back.down ? 0.6 : 1
            }
            onClicked: {
                if (stack.depth > 1) stack.pop()
                else view.leaveRequested()
            }
        }
        PlainLabel {
            objectName: "acknowledgementsTitle"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 160)
            elide: Text.ElideRight
            text: stack.currentItem ? stack.currentItem.title : ""
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: Theme.ink
        }
    }

    StackView {
        id: stack
        objectName: "stack"
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        initialItem: listPage
    }

    Component {
        id: listPage

        ListView {
            objectName: "acknowledgements"
            readonly property string title: "Acknowledgements"

            clip: true
            leftMargin: 16
            rightMargin: 16
            bottomMargin: 16
            spacing: 1
            model: AcknowledgementList {}
            ScrollBar.vertical: ScrollBar {}

            section.property: "section"
            section.delegate: PlainLabel {
                required property string section
                topPadding: 16
                bottomPadding: 6
                text: section
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: Theme.muted
            }

            delegate: ItemDelegate {
                id: row
                required property string name
                required property string use
                width: ListView.view.width - ListView.view.leftMargin - ListView.view.rightMargin
                topPadding: 8
                bottomPadding: 8
                leftPadding: 12
                rightPadding: 12
                background: Rectangle {
                    color: row.down || row.hovered ? Theme.raised : Theme.surface
                }
                contentItem: Column {
                    spacing: 2
                    PlainLabel {
                        text: row.name
                        font.pixelSize: 13
                        color: Theme.ink
                    }
                    PlainLabel {
                        text: row.use
                        font.pixelSize: 12
                        color: Theme.muted
                    }
                }
                onClicked: stack.push(licenseView, {name: row.name, urlOpener: view.urlOpener})
            }
        }
    }

    Component {
        id: licenseView
        LicenseView {}
    }
}
