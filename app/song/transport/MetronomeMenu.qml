import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Harmolade.Shell
import Harmolade.Input

// The clicks control of the transport row: a pill lit while the metronome or the count-in is on,
// and a menu that switches them, with the foot-pedal keys while a keyboard is connected.
// Everything it shows comes from the screen's transport.
Item {
    id: control

    property var screen: null
    property bool compact: false

    readonly property var transport: screen ? screen.transport : null
    readonly property var look: transport ? transport.clicks : ({})
    readonly property var texts: transport ? transport.texts : ({})
    readonly property string text: (compact ? look.compactText : look.text) ?? ""
    readonly property bool keyboardConnected: screen ? screen.commands.keyboardConnected : false

    implicitWidth: pill.implicitWidth
    implicitHeight: pill.implicitHeight

    MacPill {
        id: pill
        objectName: "clicksPill"
        anchors.fill: parent
        minHeight: 30
        spacing: 5
        focusPolicy: Qt.NoFocus
        font.pixelSize: 13
        on: control.look.on ?? false
        unlitColor: control.look.tint ? Theme[control.look.tint] : "transparent"
        text: control.text
        icon.source: Icons.source("metronome")
        display: control.text === "" ? AbstractButton.IconOnly : AbstractButton.TextBesideIcon
        onClicked: menu.openBeside(control)

        ToolTip.visible: hovered && !menu.visible  // not over the menu it opened
        ToolTip.text: control.texts.clicksHelp ?? ""
        ToolTip.delay: 700
        Accessible.name: control.look.accessibleName ?? ""
    }

    // A switch of the menu: a symbol, a title with a line under it, and a check while on.
    component ClicksToggle: KeyedMenuItem {
        id: toggle
        property string symbol: ""
        property string subtitle: ""
        property bool isOn: false
        signal switched(bool on)
        onTriggered: switched(!isOn)
        Accessible.checked: isOn
        contentItem: RowLayout {
            spacing: 10
            Item {
                Layout.preferredWidth: 14
                Layout.preferredHeight: 14
                IconImage {
                    anchors.fill: parent
                    visible: toggle.isOn
                    sourceSize: Qt.size(14, 14)
                    source: Icons.source("checkmark")
                    color: Theme.mark
                }
            }
            IconImage {
                Layout.preferredWidth: 16
                Layout.preferredHeight: 16
                sourceSize: Qt.size(16, 16)
                source: toggle.symbol !== "" ? Icons.source(toggle.symbol) : ""
                color: Theme.ink
            }
            Column {
                Layout.fillWidth: true
                PlainLabel {
                    text: toggle.text
                    color: Theme.ink
                    font.pixelSize: 13
                }
                PlainLabel {
                    text: toggle.subtitle
                    color: Theme.muted
                    font.pixelSize: 11
                }
            }
        }
    }

    TransportMenu {
        id: menu
        objectName: "clicksMenu"
        width: 320

        ClicksToggle {
            objectName: "metronomeToggle"
            text: control.texts.metronomeTitle ?? ""
            subtitle: control.texts.metronomeSubtitle ?? ""
            symbol: control.texts.metronomeSymbol ?? ""
            isOn: control.transport ? control.transport.metronome : false
            onSwitched: (on) => { if (control.transport) control.transport.metronome = on }
        }
        ClicksToggle {
            objectName: "countInToggle"
            text: control.texts.countInTitle ?? ""
            subtitle: control.texts.countInSubtitle ?? ""
            symbol: control.texts.countInSymbol ?? ""
            isOn: control.transport ? control.transport.countIn : false
            onSwitched: (on) => { if (control.transport) control.transport.countIn = on }
        }
        MenuSeparator {
            visible: control.keyboardConnected
            height: visible ? implicitHeight : 0
        }
        Column {
            objectName: "footPedal"
            width: menu.availableWidth
            visible: control.keyboardConnected
            height: visible ? implicitHeight : 0
            topPadding: 4
            bottomPadding: 4
            spacing: 4
            PlainLabel {
                leftPadding: 12
                text: control.texts.footPedalTitle ?? ""
                color: Theme.muted
                font.pixelSize: 11
                font.weight: Font.DemiBold
            }
            PlainLabel {
                width: parent.width
                leftPadding: 12
                rightPadding: 12
                text: control.texts.footPedalText ?? ""
                wrapMode: Text.Wrap
                color: Theme.ink
                font.pixelSize: 12
            }
        }
    }
}
