import QtQuick
import Harmolade.Shell
import Harmolade.Notation
import Harmolade.Words
import Harmolade.Song

// The notation area: the tab with its overlay panel and notice (or, without a tab, where to get one),
// the chords view over it in chords mode and the words view in words mode, and in full screen the
// control capsule at the bottom-trailing corner. The notation page stays alive in every mode.
Item {
    id: area
    property var screen: null
    readonly property var layout: screen ? screen.layout : null

    // ---- the tab ----
    Item {
        id: tabArea
        objectName: "tabArea"
        anchors.fill: parent
        Accessible.ignored: area.layout ? !area.layout.tabLayerAccessible : false

        TabWebView {
            id: notation
            objectName: "notation"
            anchors.fill: parent
            visible: area.layout ? !area.layout.showsTabSources : true
            controller: area.screen ? area.screen.tab : null
        }
        TabOverlayPanel {
            objectName: "tabOverlayPanel"
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            height: implicitHeight
            visible: notation.visible
            screen: area.screen
        }
        NoteCapsule {
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            visible: notation.visible && text !== ""
            screen: area.screen
        }
        Loader {
            objectName: "tabSourcesLoader"
            anchors.fill: parent
            active: area.layout ? area.layout.showsTabSources : false
            sourceComponent: Rectangle {
                color: Theme.ground
                // Why a song with a tab shows the sources: the page couldn't read its tab.
                PlainText {
                    id: tabProblem
                    objectName: "tabProblem"
                    x: 32
                    y: 20
                    width: parent.width - 64
                    visible: text !== ""
                    text: area.layout ? area.layout.tabProblem : ""
                    wrapMode: Text.Wrap
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: Theme.ink
                }
                TabSourcesPane {
                    anchors.fill: parent
                    anchors.topMargin: tabProblem.visible ? tabProblem.y + tabProblem.height : 0
                    screen: area.screen
                }
            }
        }
    }

    // ---- the chords ----
    Loader {
        objectName: "chordsLayer"
        anchors.fill: parent
        active: area.layout ? area.layout.chordsLayerShown : false
        sourceComponent: Rectangle {
            color: Theme.ground
            Loader {
                anchors.fill: parent
                sourceComponent: area.layout && area.layout.hasChordChart ? chordGrid : chordStatus
            }
            NoteCapsule {
                anchors.bottom: parent.bottom
                anchors.horizontalCenter: parent.horizontalCenter
                screen: area.screen
            }
        }
    }
    Component {
        id: chordGrid
        ChordGridView {
            objectName: "chordGrid"
            // Kept while the screen goes, until the layer does.
            Binding on chart {
                when: area.layout !== null
                value: area.layout ? area.layout.chordChart : undefined
            }
            clock: area.screen ? area.screen.clock : null
            simple: area.screen ? area.screen.settings.simpleChords : true
            isPlaying: area.screen ? area.screen.isPlaying : false
            textScale: area.screen ? area.screen.settings.chordSize : 1
            onSeek: time => area.screen.transport.seekToAudioTime(time)
            onFix: beat => area.screen.chordsWords.fixChord(beat)
        }
    }
    Component {
        id: chordStatus
        ChordStatusView {
            objectName: "chordStatus"
            failed: area.layout ? area.layout.chordStatusFailed : false
            advice: area.layout ? area.layout.chordStatusAdvice : ""
            onRetry: area.layout.retryAnalysis()
        }
    }

    // ---- the words ----
    Loader {
        objectName: "wordsLayer"
        anchors.fill: parent
        active: area.layout ? area.layout.wordsLayerShown : false
        sourceComponent: Rectangle {
            color: Theme.ground
            WordsView {
                anchors.fill: parent
                screen: area.screen
            }
        }
    }

    // ---- full screen ----
    FullScreenBar {
        objectName: "fullScreenBar"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        screen: area.screen
        shown: area.layout ? area.layout.fullScreen : false
    }
}
