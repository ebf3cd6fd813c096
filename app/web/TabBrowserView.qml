import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Harmolade.Shell
import Harmolade.Web

// The tab browser sheet: a toolbar over the browser's page, the browser's message as a banner over the
// bottom of the page, and the how-to on request. `sheet` holds the state and runs every command.
Rectangle {
    id: view
    property TabBrowserSheet sheet: null

    // Text sizes standing in for the caption, subheadline and callout styles.
    readonly property int captionSize: 11
    readonly property int subheadlineSize: 13
    readonly property int calloutSize: 14

    color: Theme.ground
    implicitWidth: 900
    implicitHeight: 700

    function appear() {
        if (view.sheet && view.visible) view.sheet.appear()
    }
    onSheetChanged: appear()
    onVisibleChanged: appear()

    component ToolButtonIcon: ThemedToolButton {
        id: button
        property string symbol: ""
        // What the button opened: its tooltip never lies over it.
        property QtObject opened: null
        display: AbstractButton.IconOnly
        icon.source: Icons.source(symbol)
        icon.color: enabled ? Theme.mark : Theme.muted
        icon.width: 18
        icon.height: 18
        Accessible.name: text
        ToolTip.visible: hovered && text !== "" && !(opened && opened.visible)
        ToolTip.text: text
        ToolTip.delay: 600
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The toolbar.
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 48
            color: Theme.surface
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 10
                anchors.rightMargin: 10
                spacing: 4
                Button {
                    objectName: "done"
                    text: "Done"
                    flat: true
                    onClicked: if (view.sheet) view.sheet.done()
                    contentItem: PlainLabel {
                        text: "Done"
                        color: Theme.mark
                        font.pixelSize: view.calloutSize
                        font.weight: Font.DemiBold
                        verticalAlignment: Text.AlignVCenter
                    }
                }
                ToolButtonIcon {
                    objectName: "back"
                    text: "Back"
                    symbol: "chevron.backward"
                    enabled: view.sheet !== null && view.sheet.browser.canGoBack
                    onClicked: view.sheet.goBack()
                }
                ToolButtonIcon {
                    objectName: "forward"
                    text: "Forward"
                    symbol: "chevron.forward"
                    enabled: view.sheet !== null && view.sheet.browser.canGoForward
                    onClicked: view.sheet.goForward()
                }
                Item { Layout.fillWidth: true }
                BusyIndicator {
                    objectName: "loading"
                    implicitWidth: 24
                    implicitHeight: 24
                    running: visible
                    visible: view.sheet !== null && view.sheet.browser.isLoading
                }
                ToolButtonIcon {
                    id: more
                    objectName: "more"
                    text: "More"
                    symbol: "ellipsis.circle"
                    opened: moreMenu
                    onClicked: moreMenu.open()
                    Menu {
                        id: moreMenu
                        objectName: "moreMenu"
                        y: more.height
                        KeyedMenuItem {
                            objectName: "openInBrowser"
                            text: "Open in Browser"
                            icon.source: Icons.source("safari")
                            onTriggered: view.sheet.openInBrowser()
                        }
                        KeyedMenuItem {
                            objectName: "howThisWorks"
                            text: "How this works"
                            icon.source: Icons.source("questionmark.circle")
                            onTriggered: view.sheet.showHelp()
                        }
                        KeyedMenuItem {
                            id: signOut
                            objectName: "signOut"
                            text: "Sign out of this site"
                            icon.source: Icons.source("rectangle.portrait.and.arrow.right")
                            icon.color: "#d13a3a"
                            onTriggered: view.sheet.signOut()
                            // Icon and words both in the warning red.
                            contentItem: IconLabel {
                                spacing: signOut.spacing
                                display: signOut.display
                                alignment: Qt.AlignLeft
                                icon: signOut.icon
                                text: signOut.text
                                font: signOut.font
                                color: "#d13a3a"
                            }
                        }
                    }
                }
            }
            // The title, centred over the whole bar; read as one element.
            Column {
                anchors.centerIn: parent
                spacing: 0
                Accessible.role: Accessible.StaticText
                Accessible.name: "Tab for " + (view.sheet ? view.sheet.songTitle : "")
                PlainLabel {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Tab for"
                    color: Theme.muted
                    font.pixelSize: view.captionSize
                    Accessible.ignored: true
                }
                PlainLabel {
                    objectName: "songTitle"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(implicitWidth, view.width - 360)
                    text: view.sheet ? view.sheet.songTitle : ""
                    color: Theme.ink
                    font.pixelSize: view.subheadlineSize
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Accessible.ignored: true
                }
            }
        }

        // The page, with the browser's message over its bottom.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            TabBrowserPage {
                anchors.fill: parent
                browser: view.sheet ? view.sheet.browser : null
            }
            // A page that never came: said in its place, with a way to ask for it again.
            Rectangle {
                id: failure
                objectName: "pageFailure"
                anchors.fill: parent
                visible: view.sheet !== null && view.sheet.browser.pageFailed
                color: Theme.ground
                Column {
                    anchors.centerIn: parent
                    width: Math.min(parent.width - 48, 420)
                    spacing: 14
                    PlainLabel {
                        objectName: "pageFailureText"
                        width: parent.width
                        text: view.sheet ? view.sheet.browser.pageFailedText : ""
                        color: Theme.ink
                        font.pixelSize: 15
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                    }
                    ThemedButton {
                        objectName: "tryAgain"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: view.sheet ? view.sheet.browser.tryAgainText : ""
                        onClicked: if (view.sheet) view.sheet.browser.tryAgain()
                    }
                }
            }
            Rectangle {
                id: banner
                objectName: "banner"
                // The page's failure is said in the page's place, not again over it.
                readonly property string message: view.sheet && !view.sheet.browser.pageFailed ? view.sheet.browser.message : ""
                // The last message stays written while the banner fades out.
                property string shown: ""
                onMessageChanged: if (message !== "") shown = message
                Component.onCompleted: shown = message
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 12
                width: Math.min(bannerText.implicitWidth + 32, parent.width - 32)
                height: bannerText.implicitHeight + 20
                radius: height / 2
                color: Theme.raised
                opacity: message !== "" ? 1 : 0
                visible: opacity > 0
                Behavior on opacity {
                    NumberAnimation { duration: 200 }
                }
                PlainLabel {
                    id: bannerText
                    objectName: "bannerText"
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    anchors.topMargin: 10
                    anchors.bottomMargin: 10
                    text: banner.shown
                    color: Theme.ink
                    font.pixelSize: view.calloutSize
                    font.weight: Font.DemiBold
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.Wrap
                }
            }
        }
    }

    Popup {
        id: help
        objectName: "help"
        anchors.centerIn: Overlay.overlay
        width: 440
        height: 440
        modal: true
        padding: 0
        visible: view.sheet !== null && view.sheet.showingHelp
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onClosed: if (view.sheet) view.sheet.closeHelp()
        background: Rectangle { color: Theme.ground; radius: 12 }
        contentItem: TabExplainerView {
            radius: 12
            explainer: view.sheet ? view.sheet.help : null
        }
    }
}
