import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Harmolade.Shell
import Harmolade.Practice

// The practice sheet in the song screen's side panel: how much of the song is learned, the tricky
// spots to loop or tick off, and the spots already mastered. Every text and list comes from
// `sheet`; the row actions only tell it what the user asked for.
Rectangle {
    id: view
    property PracticeSheet sheet: PracticeSheet {}

    // Text sizes standing in for the headline, subheadline, body, callout and caption styles.
    readonly property int bodySize: 14
    readonly property int headlineSize: 15
    readonly property int subheadlineSize: 13
    readonly property int calloutSize: 13
    readonly property int captionSize: 11

    implicitWidth: 320
    implicitHeight: 560
    color: Theme.ground

    component SectionHeader: PlainLabel {
        width: parent ? parent.width : 0
        leftPadding: 16
        rightPadding: 16
        topPadding: 18
        bottomPadding: 6
        color: Theme.muted
        font.pixelSize: view.captionSize
        font.weight: Font.DemiBold
        elide: Text.ElideRight
    }

    component SecondaryText: PlainLabel {
        color: Theme.muted
        font.pixelSize: view.captionSize
    }

    // The trailing swipe action of a row: "Delete" with the trash symbol, the whole width of the row
    // so that a full swipe reveals it.
    component DeleteAction: AbstractButton {
        id: action
        required property Item row
        width: row.width
        height: row.height
        anchors.right: parent ? parent.right : undefined
        text: view.sheet.deleteText
        Accessible.name: text
        background: Rectangle { color: Theme.tricky }
        contentItem: Item {
            Column {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 88
                spacing: 2
                IconImage {
                    anchors.horizontalCenter: parent.horizontalCenter
                    source: Icons.source("trash")
                    sourceSize: Qt.size(18, 18)
                    color: "white"
                }
                PlainLabel {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: action.text
                    color: "white"
                    font.pixelSize: view.captionSize
                    font.weight: Font.DemiBold
                }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PlainLabel {
            objectName: "title"
            Layout.fillWidth: true
            text: view.sheet.title
            leftPadding: 16
            rightPadding: 16
            topPadding: 12
            bottomPadding: 12
            color: Theme.ink
            font.pixelSize: view.headlineSize
            font.weight: Font.DemiBold
        }

        Flickable {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: width
            contentHeight: list.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: list
                width: scroller.width

                // Summary: the ring with the percentage in it, the headline and the status line.
                Rectangle {
                    objectName: "summaryRow"
                    width: list.width
                    implicitHeight: summary.implicitHeight + 2 * 12
                    color: Theme.surface
                    Accessible.role: Accessible.StaticText
                    Accessible.name: view.sheet.summaryText

                    RowLayout {
                        id: summary
                        anchors.fill: parent
                        anchors.leftMargin: 16
                        anchors.rightMargin: 16
                        anchors.topMargin: 12
                        anchors.bottomMargin: 12
                        spacing: 16

                        ProgressRing {
                            objectName: "ring"
                            Layout.preferredWidth: 56
                            Layout.preferredHeight: 56
                            fraction: view.sheet.ringFraction
                            lineWidth: 6
                            PlainLabel {
                                objectName: "percent"
                                anchors.centerIn: parent
                                text: view.sheet.percentText
                                color: Theme.ink
                                font.pixelSize: view.subheadlineSize
                                font.bold: true
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 4
                            PlainLabel {
                                objectName: "headline"
                                Layout.fillWidth: true
                                text: view.sheet.headline
                                color: Theme.ink
                                font.pixelSize: view.headlineSize
                                font.weight: Font.DemiBold
                                elide: Text.ElideRight
                            }
                            SecondaryText {
                                objectName: "statusLine"
                                Layout.fillWidth: true
                                text: view.sheet.statusLine
                                wrapMode: Text.Wrap
                            }
                        }
                    }
                }

                // Tricky spots still open, or the hint on how to mark one.
                SectionHeader {
                    objectName: "trickyHeader"
                    visible: view.sheet.openRows.count > 0
                    text: view.sheet.trickyHeader
                }
                Repeater {
                    model: view.sheet.openRows
                    delegate: SwipeDelegate {
                        id: openRow
                        required property int index
                        required property string title
                        required property string detail
                        objectName: "openRow"
                        width: list.width
                        leftPadding: 16
                        rightPadding: 16
                        topPadding: 8
                        bottomPadding: 8
                        background: Rectangle { color: Theme.surface }
                        function deleteRow() { view.sheet.requestDeleteOpen(index) }

                        contentItem: RowLayout {
                            spacing: 12
                            AbstractButton {
                                objectName: "loopButton"
                                Layout.fillWidth: true
                                Accessible.name: openRow.title
                                Accessible.description: view.sheet.loopHint
                                onClicked: view.sheet.requestLoop(openRow.index)
                                contentItem: Column {
                                    spacing: 2
                                    PlainLabel {
                                        width: parent.width
                                        text: openRow.title
                                        color: Theme.ink
                                        font.pixelSize: view.bodySize
                                        font.weight: Font.Medium
                                        elide: Text.ElideRight
                                    }
                                    SecondaryText {
                                        width: parent.width
                                        text: openRow.detail
                                        elide: Text.ElideRight
                                    }
                                }
                            }
                            AbstractButton {
                                id: gotItButton
                                objectName: "gotItButton"
                                text: view.sheet.gotItButton
                                leftPadding: 10
                                rightPadding: 10
                                topPadding: 5
                                bottomPadding: 5
                                onClicked: view.sheet.requestGotIt(openRow.index)
                                background: Rectangle {
                                    radius: 6
                                    color: Qt.rgba(Theme.mark.r, Theme.mark.g, Theme.mark.b,
                                                   gotItButton.down ? 0.3 : 0.18)
                                }
                                contentItem: PlainLabel {
                                    text: gotItButton.text
                                    color: Theme.mark
                                    font.pixelSize: view.captionSize
                                    font.weight: Font.DemiBold
                                }
                            }
                        }

                        swipe.right: Component { DeleteAction { row: openRow; onClicked: openRow.deleteRow() } }
                        swipe.onCompleted: {
                            deleteRow()
                            swipe.close()
                        }
                    }
                }
                SecondaryText {
                    objectName: "trickyFooter"
                    visible: view.sheet.openRows.count > 0
                    width: list.width
                    leftPadding: 16
                    rightPadding: 16
                    topPadding: 6
                    text: view.sheet.trickyFooter
                    wrapMode: Text.Wrap
                }
                Rectangle {
                    objectName: "emptyRow"
                    visible: view.sheet.openRows.count === 0
                    width: list.width
                    implicitHeight: emptyText.implicitHeight
                    color: Theme.surface
                    PlainLabel {
                        id: emptyText
                        width: parent.width
                        padding: 16
                        topPadding: 12
                        bottomPadding: 12
                        text: view.sheet.emptyText
                        color: Theme.muted
                        font.pixelSize: view.calloutSize
                        wrapMode: Text.Wrap
                    }
                }

                // Spots already mastered, newest first.
                SectionHeader {
                    objectName: "gotItHeader"
                    visible: view.sheet.resolvedRows.count > 0
                    text: view.sheet.gotItHeader
                }
                Repeater {
                    model: view.sheet.resolvedRows
                    delegate: SwipeDelegate {
                        id: resolvedRow
                        required property int index
                        required property string title
                        required property string detail
                        objectName: "resolvedRow"
                        width: list.width
                        leftPadding: 16
                        rightPadding: 16
                        topPadding: 8
                        bottomPadding: 8
                        background: Rectangle { color: Theme.surface }
                        function deleteRow() { view.sheet.requestDeleteResolved(index) }

                        contentItem: Column {
                            spacing: 2
                            PlainLabel {
                                width: parent.width
                                text: resolvedRow.title
                                color: Theme.ink
                                font.pixelSize: view.bodySize
                                elide: Text.ElideRight
                            }
                            SecondaryText {
                                width: parent.width
                                text: resolvedRow.detail
                                elide: Text.ElideRight
                            }
                        }

                        swipe.right: Component { DeleteAction { row: resolvedRow; onClicked: resolvedRow.deleteRow() } }
                        swipe.onCompleted: {
                            deleteRow()
                            swipe.close()
                        }
                    }
                }

                Item { width: 1; height: 16 }
            }
        }
    }
}
