import QtQuick

// The waveform sync editor in place of the controls area, 360 high. Each showing gets the new editor
// the screen's sync made for it, which starts afresh when its view appears.
Item {
    id: panel

    property var screen: null
    readonly property var sync: screen ? screen.sync : null

    implicitHeight: 360

    function reload() {
        if (sync && sync.editor)
            loader.setSource("qrc:/Harmolade/Alignment/SyncEditorView.qml", {"editor": sync.editor})
        else
            loader.source = ""
    }

    Loader {
        id: loader
        objectName: "syncEditorLoader"
        anchors.fill: parent
    }

    Component.onCompleted: reload()
    Connections {
        target: panel.sync
        function onShowingSyncEditorChanged() { panel.reload() }
    }
}
