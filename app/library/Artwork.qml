import QtQuick
import QtQuick.Controls.impl
import Harmolade.Shell
import Harmolade.Library

// The cover of one library song, filling whatever frame its user gives it (the user sizes and clips
// it). `url` is the song's image address (SongRow.artworkURL); while there is none, while it loads and
// when it fails, a music-note tile stands in. Hidden from accessibility.
Item {
    id: artwork
    property url url

    Accessible.ignored: true

    Rectangle {
        objectName: "placeholder"
        anchors.fill: parent
        visible: image.status !== WebImage.Ready
        color: Theme.raised

        IconImage {
            objectName: "placeholderSymbol"
            anchors.centerIn: parent
            width: 14
            height: 14
            sourceSize: Qt.size(width, height)
            source: Icons.source("music.note")
            color: Theme.muted
        }
    }

    WebImage {
        id: image
        objectName: "image"
        anchors.fill: parent
        visible: status === WebImage.Ready
        // Only web addresses, and only once the decoding size has caught up with the frame, so the
        // image is decoded once, at the drawn size rather than at its own.
        readonly property size frameSize: Qt.size(Math.ceil(artwork.width), Math.ceil(artwork.height))
        sourceSize: frameSize
        source: frameSize.width > 0 && frameSize.height > 0 && sourceSize.width === frameSize.width
                && sourceSize.height === frameSize.height ? ArtworkAddress.loadable(artwork.url) : ""
    }
}
