import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Harmolade.Shell

// The three text-size buttons over the size setting in effect (the tab's, or the chords' in the chords
// and words views): smaller, the size itself (a click resets it to 100%), larger. The More menu holds
// them as one control group.
RowLayout {
    id: controls
    property var screen: null
    readonly property var layout: screen ? screen.layout : null
    readonly property var texts: layout ? layout.texts : ({})

    spacing: 2

    ThemedToolButton {
        objectName: "smallerText"
        text: controls.texts.smallerText ?? ""
        display: AbstractButton.IconOnly
        icon.source: Icons.source(controls.texts.smallerSymbol ?? "textformat.size.smaller")
        icon.color: Theme.ink
        enabled: controls.layout ? controls.layout.canShrinkText : false
        focusPolicy: Qt.NoFocus
        Accessible.name: text
        ToolTip.visible: hovered
        ToolTip.text: text
        ToolTip.delay: 700
        onClicked: controls.layout.smallerText()
    }
    ThemedToolButton {
        objectName: "textSizeReset"
        text: controls.layout ? controls.layout.textSizeText : ""
        font.pixelSize: 13
        focusPolicy: Qt.NoFocus
        Accessible.name: controls.layout ? controls.layout.textSizeAccessibleName : ""
        contentItem: PlainLabel {
            text: parent.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: Theme.ink
            font: parent.font
        }
        Layout.maximumWidth: 72
        onClicked: controls.layout.resetTextSize()
    }
    ThemedToolButton {
        objectName: "largerText"
        text: controls.texts.largerText ?? ""
        display: AbstractButton.IconOnly
        icon.source: Icons.source(controls.texts.largerSymbol ?? "textformat.size.larger")
        icon.color: Theme.ink
        enabled: controls.layout ? controls.layout.canGrowText : false
        focusPolicy: Qt.NoFocus
        Accessible.name: text
        ToolTip.visible: hovered
        ToolTip.text: text
        ToolTip.delay: 700
        onClicked: controls.layout.largerText()
    }
}
