import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Harmolade.Shell
import Harmolade.Web
import Harmolade.Song

// The tab's sheets over the song's window, each open exactly while the tab part's flag is set: the
// "Change tab" sheet, the explainer before the tab browser, the tab browser, the file dialog for a
// Guitar Pro file, and the question before undoing every fix. Closing a sheet by any means (Done,
// Escape, the window's close button) clears its flag.
Item {
    id: sheets

    property var screen: null
    readonly property var tabs: screen ? screen.tabs : null
    readonly property var texts: tabs ? tabs.texts : ({})

    // In the theme's palette, which its menus take too.
    component Sheet: ThemedWindow {
        id: window
        required property string sheetTitle
        // The size it wishes; it gets no more than the window's room.
        property real preferredWidth: 480
        property real preferredHeight: 480
        signal dismissed()
        title: sheetTitle
        flags: Qt.Dialog
        modality: Qt.WindowModal
        transientParent: sheets.Window.window
        color: Theme.ground
        visible: true
        onClosing: window.dismissed()
        width: placement.width
        height: placement.height
        minimumWidth: Math.min(480, placement.width)
        minimumHeight: Math.min(420, placement.height)
        SheetPlacement {
            id: placement
            sheetWindow: window
            preferredWidth: window.preferredWidth
            preferredHeight: window.preferredHeight
        }
        Shortcut {
            sequences: [StandardKey.Cancel]
            onActivated: window.dismissed()
        }
    }

    Loader {
        objectName: "changeTabSheet"
        active: sheets.tabs ? sheets.tabs.changingTab : false
        sourceComponent: Sheet {
            sheetTitle: sheets.texts.changeTabTitle || ""
            preferredWidth: 480
            preferredHeight: 480
            onDismissed: sheets.tabs.changingTab = false

            ChangeTabSheet {
                anchors.fill: parent
                screen: sheets.screen
            }
        }
    }

    Loader {
        objectName: "tabExplainerSheet"
        active: sheets.tabs ? sheets.tabs.showingTabExplainer && sheets.tabs.explainer !== null : false
        sourceComponent: Sheet {
            sheetTitle: sheets.screen ? sheets.screen.title : ""
            preferredWidth: 480
            preferredHeight: 420
            onDismissed: sheets.tabs.showingTabExplainer = false

            TabExplainerView {
                anchors.fill: parent
                explainer: sheets.tabs.explainer
            }
        }
    }

    Loader {
        objectName: "tabBrowserSheet"
        active: sheets.tabs ? sheets.tabs.tabBrowserSheet !== null : false
        sourceComponent: Sheet {
            sheetTitle: sheets.screen ? sheets.screen.title : ""
            preferredWidth: 1000
            preferredHeight: 720
            onDismissed: sheets.tabs.closeTabBrowser()

            TabBrowserView {
                anchors.fill: parent
                sheet: sheets.tabs.tabBrowserSheet
            }
        }
    }

    FileDialog {
        id: picker
        objectName: "tabFilePicker"
        // The window this view is in now, also when the view entered it after it was made.
        parentWindow: sheets.Window.window
        fileMode: FileDialog.OpenFile
        nameFilters: sheets.tabs ? sheets.tabs.guitarProNameFilters : []
        onAccepted: if (sheets.tabs) sheets.tabs.tabFilePicked(selectedFile)
        onRejected: if (sheets.tabs) sheets.tabs.importingTab = false
    }
    Connections {
        target: sheets.tabs
        function onImportingTabChanged() {
            if (sheets.tabs.importingTab) picker.open()
        }
    }

    Dialog {
        id: revert
        objectName: "undoAllFixesDialog"
        title: sheets.texts.revertTitle || ""
        modal: true
        width: 400
        anchors.centerIn: Overlay.overlay
        visible: sheets.tabs ? sheets.tabs.confirmingRevert : false
        closePolicy: Popup.CloseOnEscape
        padding: 20
        topPadding: 6
        bottomPadding: 8
        onClosed: if (sheets.tabs) sheets.tabs.confirmingRevert = false
        background: Rectangle {
            color: Theme.raised
            radius: 10
            border.color: Theme.tile
        }
        header: PlainLabel {
            objectName: "undoAllFixesTitle"
            topPadding: 20
            leftPadding: 20
            rightPadding: 20
            text: revert.title
            color: Theme.ink
            font.bold: true
            wrapMode: Text.Wrap
        }

        PlainLabel {
            objectName: "undoAllFixesMessage"
            width: revert.availableWidth
            text: sheets.texts.revertMessage || ""
            wrapMode: Text.Wrap
            color: Theme.ink
        }

        footer: Item {
            implicitWidth: buttons.implicitWidth + 32
            implicitHeight: buttons.implicitHeight + 24
            RowLayout {
                id: buttons
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Button {
                    objectName: "undoAllFixesCancel"
                    text: sheets.texts.cancel || ""
                    onClicked: revert.close()
                }
                Button {
                    id: confirm
                    objectName: "undoAllFixesConfirm"
                    text: sheets.texts.revertButton || ""
                    onClicked: if (sheets.tabs) sheets.tabs.undoAllFixes()
                    // Destructive: drawn in red.
                    contentItem: PlainLabel {
                        text: confirm.text
                        color: "#d13a3a"
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                }
            }
        }
    }
}
