import QtQuick
import Harmolade.Shell
import Harmolade.Practice
import Harmolade.Song

// The side panel, 320 wide: the practice sheet while practice is shown, else the sheet of sections
// and tracks. Beside the notation on a wide screen, floating over it on a narrow one.
Rectangle {
    id: panel
    property var screen: null
    readonly property var layout: screen ? screen.layout : null
    readonly property string shows: layout ? layout.sidePanelContent : ""

    color: Theme.ground

    Loader {
        objectName: "sidePanelLoader"
        anchors.fill: parent
        sourceComponent: panel.shows === "practice" ? practice : panel.shows === "navigator" ? navigator : null
    }
    Component {
        id: practice
        PracticeView {
            objectName: "practiceView"
            sheet: panel.layout.practiceSheet
        }
    }
    Component {
        id: navigator
        SongNavigatorSheet {
            objectName: "navigatorSheet"
            screen: panel.screen
        }
    }
}
