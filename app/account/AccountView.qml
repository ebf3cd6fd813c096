import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Harmolade.Shell

// The account sheet: the "Profile" page while signed out, the "Account" page while signed in, each in
// its own navigation stack, so the pushed sign-in screen goes away with the page it was pushed from.
// Every text and rule comes from `model` (an AccountSheet). The sections of the areas built on the
// account are handed in by whoever shows the sheet.
Rectangle {
    id: view

    property var model: null
    // For the source-code links of the acknowledgements.
    property QtObject urlOpener: null
    // What the "You play" section shows under its header.
    property Component youPlay: null
    // Sections shown on both pages after the listening section, in this order; each is made on the page
    // as one of its own sections, so it lays itself out and hides itself as they do.
    property list<Component> sections

    readonly property bool signedIn: model ? model.signedIn : false

    implicitWidth: 520
    implicitHeight: 640
    color: Theme.ground

    // Hidden under a page that brings its own bar (the acknowledgements), so one bar shows.
    Item {
        id: bar
        readonly property bool shown: !(stack.currentItem && stack.currentItem.hostsNavigation === true)
        width: parent.width
        height: shown ? 44 : 0
        visible: shown

        AbstractButton {
            id: back
            objectName: "accountBack"
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            visible: stack.depth > 1
            padding: 8
            contentItem: PlainLabel {
                text: "‹ Back"
                font.pixelSize: 13
                color: Theme.mark
                opacity: back.down ? 0.6 : 1
            }
            onClicked: stack.pop()
        }
        PlainLabel {
            objectName: "accountTitle"
            anchors.centerIn: parent
            visible: stack.depth === 1
            text: view.model ? view.model.pageTitle : ""
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: Theme.ink
        }
        AbstractButton {
            id: done
            objectName: "accountDone"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            visible: stack.depth === 1
            padding: 8
            contentItem: PlainLabel {
                text: view.model ? view.model.doneTitle : ""
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Theme.mark
                opacity: done.down ? 0.6 : 1
            }
            onClicked: if (view.model) view.model.done()
        }
    }

    StackView {
        id: stack
        objectName: "accountStack"
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
    }

    // The page follows the account store alone; whatever was pushed goes with the old page.
    function showPage() {
        stack.clear(StackView.Immediate)
        stack.push(view.signedIn ? accountPage : profilePage, {}, StackView.Immediate)
    }
    onSignedInChanged: if (stack.depth > 0) showPage()
    Component.onCompleted: showPage()

    Component {
        id: profilePage
        SheetPage {
            objectName: "profilePage"
            YouPlaySection { header: view.model ? view.model.youPlayHeader : "" }
            ListeningSection { sheet: view.model }
            HandedInSections { parts: view.sections }
            SheetSection {
                footer: view.model ? view.model.signInFooter : ""
                SheetRow {
                    objectName: "signInRow"
                    text: view.model ? view.model.signInTitle : ""
                    opens: true
                    onClicked: if (view.model) stack.push(signInScreen, {model: view.model.makeSignIn()})
                }
            }
            AboutSection {
                title: view.model ? view.model.acknowledgementsTitle : ""
                onOpened: stack.push(acknowledgements)
            }
        }
    }

    Component {
        id: accountPage
        SheetPage {
            objectName: "accountPage"
            SheetSection {
                header: view.model ? view.model.signedInAsHeader : ""
                PlainLabel {
                    objectName: "accountEmail"
                    width: parent.width
                    padding: 12
                    leftPadding: 14
                    text: view.model ? view.model.email : ""
                    elide: Text.ElideRight
                    font.pixelSize: 14
                    color: Theme.ink
                }
            }
            YouPlaySection { header: view.model ? view.model.youPlayHeader : "" }
            ListeningSection { sheet: view.model }
            HandedInSections { parts: view.sections }
            SheetSection {
                SheetRow {
                    objectName: "signOutRow"
                    text: view.model ? view.model.signOutTitle : ""
                    onClicked: if (view.model) view.model.signOut()
                }
            }
            SheetSection {
                footer: view.model ? view.model.deleteFooter : ""
                SheetRow {
                    objectName: "deleteRow"
                    text: view.model ? view.model.deleteTitle : ""
                    textColor: Theme.tricky
                    onClicked: if (view.model) view.model.askToDelete()
                }
            }
            AboutSection {
                title: view.model ? view.model.acknowledgementsTitle : ""
                onOpened: stack.push(acknowledgements)
            }
        }
    }

    Component {
        id: signInScreen
        SignInView {}
    }

    Component {
        id: acknowledgements
        AcknowledgementsView {
            readonly property bool hostsNavigation: true
            urlOpener: view.urlOpener
            leaves: true
            onLeaveRequested: stack.pop()
        }
    }

    // The question before an account is deleted; cancelling changes nothing.
    Dialog {
        id: deleteQuestion
        objectName: "deleteQuestion"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: view.model ? view.model.deleteQuestion : ""
        onClosed: if (view.model) view.model.confirmingDelete = false
        footer: DialogButtonBox {
            Button {
                objectName: "deleteCancel"
                text: view.model ? view.model.cancelTitle : ""
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                id: confirm
                objectName: "deleteConfirm"
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                contentItem: PlainLabel {
                    text: view.model ? view.model.deleteTitle : ""
                    font.weight: Font.DemiBold
                    color: Theme.tricky
                    horizontalAlignment: Text.AlignHCenter
                }
                onClicked: {
                    deleteQuestion.close()
                    if (view.model) view.model.deleteAccount()
                }
            }
        }
    }

    // Why the last deletion failed; "OK" clears it.
    Dialog {
        id: problemAlert
        objectName: "problemAlert"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(360, view.width - 40)
        modal: true
        title: view.model ? view.model.deleteFailedTitle : ""
        PlainLabel {
            objectName: "problemText"
            width: parent.width
            text: view.model ? view.model.problem : ""
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                objectName: "problemOK"
                text: view.model ? view.model.okTitle : ""
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onClosed: if (view.model) view.model.clearProblem()
    }

    Connections {
        target: view.model
        function onConfirmingDeleteChanged() {
            if (view.model.confirmingDelete) deleteQuestion.open()
            else deleteQuestion.close()
        }
        function onProblemChanged() {
            if (view.model.hasProblem) problemAlert.open()
            else problemAlert.close()
        }
    }

    // A page of sections in a list whose own background is the ground.
    component SheetPage: Flickable {
        default property alias sections: column.data
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        ColumnLayout {
            id: column
            x: 16
            y: 8
            width: parent.width - 32
            spacing: 18
        }
    }

    // A section: an optional header, its rows on the surface, an optional footer.
    component SheetSection: ColumnLayout {
        id: section
        property string header: ""
        property string footer: ""
        property bool footerShown: footer !== ""
        default property alias rows: rowColumn.data
        Layout.fillWidth: true
        spacing: 6
        PlainLabel {
            visible: section.header !== ""
            leftPadding: 14
            text: section.header
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: Theme.muted
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: rowColumn.implicitHeight
            radius: 10
            color: Theme.surface
            clip: true
            Column {
                id: rowColumn
                width: parent.width
            }
        }
        PlainLabel {
            objectName: "sectionFooter"
            Layout.fillWidth: true
            visible: section.footerShown
            leftPadding: 14
            rightPadding: 14
            text: section.footer
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: Theme.muted
        }
    }

    // A row that acts: a button, or with `opens` a row that pushes a screen.
    component SheetRow: ItemDelegate {
        id: row
        property bool opens: false
        property color textColor: Theme.ink
        width: parent ? parent.width : implicitWidth
        topPadding: 12
        bottomPadding: 12
        leftPadding: 14
        rightPadding: 14
        background: Rectangle {
            radius: 10
            color: row.down || row.hovered ? Theme.raised : Theme.surface
        }
        contentItem: RowLayout {
            PlainLabel {
                Layout.fillWidth: true
                text: row.text
                font.pixelSize: 14
                color: row.textColor
            }
            PlainLabel {
                visible: row.opens
                text: "›"
                font.pixelSize: 16
                color: Theme.muted
            }
        }
    }

    // The pickers under the section's header, on the section's card.
    component YouPlaySection: SheetSection {
        objectName: "youPlaySection"
        Item {
            width: parent ? parent.width : 0
            implicitHeight: pickers.implicitHeight + 20
            ColumnLayout {
                id: pickers
                x: 14
                y: 10
                width: parent.width - 28
                HandedInSections { parts: view.youPlay ? [view.youPlay] : [] }
            }
        }
    }

    // Suggestions from the music library. The switch shows the stored link and never sets it itself.
    component ListeningSection: SheetSection {
        id: listening
        property var sheet: null
        footer: sheet ? sheet.listeningFooter : ""
        footerShown: sheet ? sheet.listeningFooterShown : false
        RowLayout {
            width: parent.width
            PlainLabel {
                Layout.fillWidth: true
                Layout.leftMargin: 14
                text: listening.sheet ? listening.sheet.listeningTitle : ""
                wrapMode: Text.Wrap
                font.pixelSize: 14
                color: Theme.ink
            }
            Switch {
                id: linkSwitch
                objectName: "listeningSwitch"
                Layout.rightMargin: 8
                Layout.topMargin: 4
                Layout.bottomMargin: 4
                checked: listening.sheet ? listening.sheet.linked : false
                enabled: listening.sheet ? !listening.sheet.asking : false
                indicator: Rectangle {
                    implicitWidth: 40
                    implicitHeight: 24
                    x: linkSwitch.leftPadding
                    y: (linkSwitch.height - height) / 2
                    radius: height / 2
                    color: linkSwitch.checked ? Theme.mark : Theme.raised
                    opacity: linkSwitch.enabled ? 1 : 0.5
                    Rectangle {
                        width: 20
                        height: 20
                        radius: 10
                        y: 2
                        x: linkSwitch.checked ? parent.width - width - 2 : 2
                        color: Theme.ink
                    }
                }
                onToggled: {
                    const wanted = checked
                    checked = Qt.binding(function () { return listening.sheet ? listening.sheet.linked : false })
                    if (listening.sheet) listening.sheet.setLinked(wanted)
                }
            }
        }
    }

    // Makes each of `parts` in its own place in the layout that holds it; the marker itself takes no room.
    component HandedInSections: Item {
        id: marker
        property list<Component> parts
        visible: false
        Component.onCompleted: {
            for (let i = 0; i < parts.length; ++i) {
                const made = parts[i].createObject(marker.parent)
                if (made) ItemOrder.placeBefore(made, marker)
            }
        }
    }

    component AboutSection: SheetSection {
        id: about
        property string title: ""
        signal opened()
        SheetRow {
            objectName: "acknowledgementsRow"
            text: about.title
            opens: true
            onClicked: about.opened()
        }
    }
}
