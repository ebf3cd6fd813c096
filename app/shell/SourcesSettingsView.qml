import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Harmolade.Shell

// The settings of the connected media servers: the servers, each renamed in place or removed, and the
// form that connects a new one. Every text and rule comes from the SourcesSettings model.
Pane {
    id: view
    property var model: null
    readonly property var form: model ? model.form : null

    implicitWidth: 520
    implicitHeight: 520
    padding: 0
    background: Rectangle { color: Theme.ground }

    // A field of the form in the theme: a rounded face of the raised colour, outlined in the mark colour
    // while typed into.
    component FormField: TextField {
        color: Theme.ink
        placeholderTextColor: Theme.muted
        background: Rectangle {
            implicitHeight: 28
            radius: 6
            color: Theme.raised
            border.width: 1
            border.color: parent.activeFocus ? Theme.mark : "transparent"
        }
    }

    // A titled group of rows on the surface colour, as a grouped form shows its sections.
    component Section: ColumnLayout {
        property alias title: heading.text
        default property alias rows: box.data
        Layout.fillWidth: true
        spacing: 6
        PlainLabel {
            id: heading
            leftPadding: 4
            font.bold: true
            color: Theme.muted
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: box.implicitHeight + 24
            radius: 8
            color: Theme.surface
            ColumnLayout {
                id: box
                anchors.fill: parent
                anchors.margins: 12
                spacing: 10
            }
        }
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: scroller.availableWidth
            spacing: 20

            Item { Layout.preferredHeight: 4 }

            Section {
                objectName: "connectedSection"
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                title: view.model ? view.model.connectedTitle : ""

                PlainLabel {
                    objectName: "noServersText"
                    visible: view.model ? !view.model.hasAccounts : false
                    text: view.model ? view.model.emptyText : ""
                    color: Theme.muted
                }

                Repeater {
                    model: view.model ? view.model.accounts : null
                    delegate: RowLayout {
                        id: row
                        required property string accountId
                        required property string detail
                        Layout.fillWidth: true
                        spacing: 8

                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            TextField {
                                id: nameEdit
                                objectName: "sourceName"
                                Layout.fillWidth: true
                                leftPadding: 0
                                topPadding: 2
                                bottomPadding: 2
                                background: null
                                text: nameField.text
                                Accessible.name: nameField.label
                                ToolTip.visible: hovered && !activeFocus
                                ToolTip.text: nameField.toolTip
                                onTextEdited: nameField.text = text
                                onActiveFocusChanged: nameField.focused = activeFocus
                                onAccepted: nameField.commit()

                                SourceNameField {
                                    id: nameField
                                    settings: view.model
                                    accountId: row.accountId
                                }
                            }
                            PlainLabel {
                                objectName: "sourceDetail"
                                Layout.fillWidth: true
                                text: row.detail
                                elide: Text.ElideRight
                                font.pixelSize: 11
                                color: Theme.muted
                            }
                        }
                        ThemedButton {
                            objectName: "removeSource"
                            text: view.model ? view.model.removeTitle : ""
                            onClicked: view.model.remove(row.accountId)
                        }
                    }
                }
            }

            Section {
                objectName: "addSection"
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                title: view.model ? view.model.addTitle : ""

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    PlainLabel {
                        text: view.model ? view.model.kindLabel : ""
                        color: Theme.ink
                    }
                    ThemedComboBox {
                        objectName: "kindPicker"
                        Layout.fillWidth: true
                        model: view.model ? view.model.kindNames : []
                        currentIndex: view.model ? view.model.kindIndex : 0
                        onActivated: function (index) { view.model.kindIndex = index }
                    }
                }
                PlainLabel {
                    objectName: "kindCaption"
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: view.model ? view.model.kindCaption : ""
                    wrapMode: Text.WordWrap
                    font.pixelSize: 11
                    color: Theme.muted
                }

                RowLayout {
                    visible: view.form ? view.form.isPlex : false
                    spacing: 8
                    ThemedButton {
                        objectName: "plexSignIn"
                        text: view.form ? view.form.signInTitle : ""
                        enabled: view.form ? !view.form.signingIn : false
                        onClicked: view.form.signInWithPlex()
                    }
                    BusyIndicator {
                        visible: view.form ? view.form.signingIn : false
                        running: visible
                        Layout.preferredWidth: 20
                        Layout.preferredHeight: 20
                    }
                    ThemedButton {
                        objectName: "plexCancel"
                        visible: view.form ? view.form.signingIn : false
                        text: view.form ? view.form.cancelTitle : ""
                        onClicked: view.form.cancelPlexSignIn()
                    }
                }
                Repeater {
                    model: view.form ? view.form.serverButtons : []
                    delegate: ThemedButton {
                        required property int index
                        required property string modelData
                        id: serverButton
                        objectName: "plexServer"
                        text: modelData
                        // The server's own name: a button's label would read it as markup.
                        contentItem: PlainLabel {
                            text: serverButton.text
                            font: serverButton.font
                            color: serverButton.titleColor
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                        }
                        onClicked: view.form.addPlexServer(index)
                    }
                }

                GridLayout {
                    Layout.fillWidth: true
                    columns: 2
                    columnSpacing: 8
                    rowSpacing: 8

                    PlainLabel {
                        text: view.form ? view.form.addressLabel : ""
                        color: Theme.ink
                    }
                    FormField {
                        objectName: "address"
                        Layout.fillWidth: true
                        Accessible.name: view.form ? view.form.addressLabel : ""
                        placeholderText: view.form ? view.form.addressPlaceholder : ""
                        text: view.form ? view.form.address : ""
                        onTextEdited: view.form.address = text
                        onAccepted: if (view.form.canConnect) view.form.connect()
                    }
                    PlainLabel {
                        visible: view.form ? view.form.asksForCredentials : false
                        text: view.form ? view.form.usernameLabel : ""
                        color: Theme.ink
                    }
                    FormField {
                        objectName: "username"
                        Layout.fillWidth: true
                        visible: view.form ? view.form.asksForCredentials : false
                        Accessible.name: view.form ? view.form.usernameLabel : ""
                        text: view.form ? view.form.username : ""
                        onTextEdited: view.form.username = text
                        onAccepted: if (view.form.canConnect) view.form.connect()
                    }
                    PlainLabel {
                        visible: view.form ? view.form.asksForCredentials : false
                        text: view.form ? view.form.passwordLabel : ""
                        color: Theme.ink
                    }
                    FormField {
                        objectName: "password"
                        Layout.fillWidth: true
                        visible: view.form ? view.form.asksForCredentials : false
                        echoMode: TextInput.Password
                        Accessible.name: view.form ? view.form.passwordLabel : ""
                        text: view.form ? view.form.password : ""
                        onTextEdited: view.form.password = text
                        onAccepted: if (view.form.canConnect) view.form.connect()
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    PlainLabel {
                        objectName: "formMessage"
                        Layout.fillWidth: true
                        text: view.form ? view.form.message : ""
                        wrapMode: Text.WordWrap
                        color: Theme.tricky
                    }
                    BusyIndicator {
                        visible: view.form ? view.form.working : false
                        running: visible
                        Layout.preferredWidth: 20
                        Layout.preferredHeight: 20
                    }
                    ThemedButton {
                        objectName: "connect"
                        text: view.form ? view.form.connectTitle : ""
                        enabled: view.form ? view.form.canConnect : false
                        highlighted: true
                        onClicked: view.form.connect()
                    }
                }
            }

            Item { Layout.preferredHeight: 4 }
        }
    }
}
