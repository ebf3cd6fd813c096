import QtQuick
import QtQuick.Layouts

// Shows the first of its children whose implicit width fits the width it is given, else the last;
// the others are hidden. It asks for the first child's width and can make do with the last's.
Item {
    id: fits

    readonly property int chosen: {
        const offered = width
        const count = children.length
        for (let i = 0; i < count; ++i)
            if (children[i].implicitWidth <= offered) return i
        return count - 1
    }
    readonly property Item chosenItem: chosen >= 0 ? children[chosen] : null

    implicitWidth: children.length > 0 ? children[0].implicitWidth : 0
    implicitHeight: chosenItem ? chosenItem.implicitHeight : 0
    Layout.minimumWidth: children.length > 0 ? children[children.length - 1].implicitWidth : 0
    Layout.preferredWidth: implicitWidth

    function arrange() {
        for (let i = 0; i < children.length; ++i) {
            const child = children[i]
            child.visible = i === chosen
            child.y = Qt.binding(() => (fits.height - child.height) / 2)
        }
    }

    onChosenChanged: arrange()
    onChildrenChanged: arrange()
    Component.onCompleted: arrange()
}
