import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Harmolade.Shell
import Harmolade.Notation

// Where a tab for the open song can come from, one section each: the tab other players use (when
// the catalogue knows one), a search in the built-in browser and a file from the disk, each with
// its footer. Every text comes from `sources`; a click only tells it which row.
Rectangle {
    id: view
    property TabSources sources: TabSources {}

    // Text sizes standing in for the body and caption styles.
    readonly property int bodySize: 14
    readonly property int captionSize: 11

    implicitWidth: 480
    implicitHeight: 400
    color: Theme.ground

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: list.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: list
            width: scroller.width
            topPadding: 20
            bottomPadding: 12

            Repeater {
                model: view.sources.sections
                delegate: Column {
                    id: section
                    required property var modelData
                    required property int index
                    readonly property bool plainLabel: modelData.kind === "pickOwn"
                    width: list.width

                    AbstractButton {
                        id: row
                        objectName: "sourceRow"
                        x: 16
                        width: section.width - 32
                        implicitHeight: Math.max(44, rowContent.implicitHeight + topPadding + bottomPadding)
                        leftPadding: 16
                        rightPadding: 16
                        topPadding: 10
                        bottomPadding: 10
                        hoverEnabled: true
                        text: section.modelData.title
                        Accessible.name: section.modelData.caption === "" ? text : text + ", " + section.modelData.caption
                        onClicked: view.sources.activate(section.index)

                        background: Rectangle {
                            radius: 10
                            color: Theme.surface
                            Rectangle {
                                anchors.fill: parent
                                radius: parent.radius
                                color: Theme.ink
                                opacity: row.hovered ? 0.07 : 0
                            }
                        }
                        contentItem: RowLayout {
                            id: rowContent
                            spacing: 12
                            IconImage {
                                Layout.alignment: Qt.AlignVCenter
                                source: Icons.source(section.modelData.icon)
                                sourceSize: Qt.size(20, 20)
                                color: Theme.mark
                            }
                            Column {
                                Layout.fillWidth: true
                                spacing: 2
                                PlainLabel {
                                    width: parent.width
                                    text: section.modelData.title
                                    color: Theme.mark
                                    font.pixelSize: view.bodySize
                                    font.weight: section.plainLabel ? Font.Normal : Font.DemiBold
                                    elide: Text.ElideRight
                                }
                                PlainLabel {
                                    objectName: "caption"
                                    width: parent.width
                                    visible: text !== ""
                                    text: section.modelData.caption
                                    color: Theme.muted
                                    font.pixelSize: view.captionSize
                                    elide: Text.ElideRight
                                }
                            }
                        }
                    }

                    PlainLabel {
                        objectName: "footer"
                        x: 32
                        width: section.width - 64
                        topPadding: 6
                        bottomPadding: 22
                        text: section.modelData.footer
                        color: Theme.muted
                        font.pixelSize: view.captionSize
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }
}
