import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Harmolade.Shell

// One row of the find-a-song result list, by its kind: a section header, a failure message, a hit,
// or a part of the "Buy it" section.
Item {
    id: row
    property string kind: "hit"
    property string title: ""
    property string subtitle: ""
    property string detail: ""
    property string trailing: ""
    property string symbol: ""
    property url artworkURL
    property bool unavailable: false
    property bool opensSong: false
    property bool chosen: false
    property bool rowEnabled: false
    property bool adding: false
    property real progress: 0
    signal activated()

    readonly property bool clickable: kind === "hit" || kind === "connect" || kind === "iTunesOffer" || kind === "storeLink"
    implicitHeight: kind === "hit" || kind === "iTunesOffer" ? 52 : kind === "header" ? 30 : 28

    Rectangle {
        anchors.fill: parent
        color: row.chosen ? Qt.rgba(Theme.mark.r, Theme.mark.g, Theme.mark.b, 0.16) : "transparent"
    }

    MouseArea {
        anchors.fill: parent
        enabled: row.clickable && (row.kind !== "hit" || row.rowEnabled)
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: row.activated()
    }

    // Headers, messages and buttons of the "Buy it" section.
    RowLayout {
        visible: row.kind !== "hit" && row.kind !== "iTunesOffer"
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 6
        IconImage {
            visible: row.kind === "header" && row.symbol !== ""
            source: row.symbol !== "" ? Icons.source(row.symbol) : ""
            sourceSize: Qt.size(14, 14)
            color: Theme.muted
        }
        PlainLabel {
            Layout.fillWidth: true
            text: row.title
            elide: Text.ElideRight
            wrapMode: row.kind === "buyFooter" ? Text.WordWrap : Text.NoWrap
            font.bold: row.kind === "header" || row.kind === "buyHeadline"
            font.pixelSize: row.kind === "buyFooter" || row.kind === "failure" ? 11 : 13
            color: row.kind === "connect" || row.kind === "storeLink" ? Theme.mark
                 : row.kind === "failure" || row.kind === "buyFooter" || row.kind === "header" ? Theme.muted : Theme.ink
        }
    }

    // A hit or the iTunes offer.
    RowLayout {
        visible: row.kind === "hit" || row.kind === "iTunesOffer"
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 10
        opacity: row.unavailable ? 0.5 : 1.0
        ArtworkImage {
            url: row.artworkURL
            size: 36
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            PlainLabel { Layout.fillWidth: true; text: row.title; elide: Text.ElideRight; color: Theme.ink }
            PlainLabel {
                Layout.fillWidth: true
                visible: text !== "" || row.kind === "iTunesOffer"
                text: row.subtitle
                elide: Text.ElideRight
                font.pixelSize: 11
                color: Theme.muted
            }
            PlainLabel {
                Layout.fillWidth: true
                visible: row.detail !== ""
                text: row.detail
                elide: Text.ElideMiddle
                font.pixelSize: 10
                color: Theme.muted
            }
            ProgressBar {
                Layout.fillWidth: true
                visible: row.adding
                value: row.progress
            }
        }
        PlainLabel {
            visible: row.trailing !== ""
            text: row.trailing
            font.pixelSize: 11
            color: row.kind === "iTunesOffer" ? Theme.mark : Theme.muted
        }
        PlainLabel {
            visible: row.opensSong
            text: "Open"
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: Theme.mark
        }
    }
}
