import QtQuick
import QtQuick.Controls.impl
import Harmolade.Shell

// Cover art for any address, framed `size` by `size` and rounded by itself (corner radius 0.15 ×
// size). While there is no image, and when it cannot be had, a guitars tile stands in, the symbol
// 0.4 × size.
Item {
    id: artworkImage
    property url url
    property real size: 36

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size

    RoundedClip {
        id: frame
        objectName: "frame"
        anchors.fill: parent
        radius: 0.15 * artworkImage.size

        Rectangle {
            objectName: "placeholder"
            anchors.fill: parent
            visible: image.status !== WebImage.Ready
            color: Theme.raised

            IconImage {
                objectName: "placeholderSymbol"
                anchors.centerIn: parent
                width: 0.4 * artworkImage.size
                height: width
                sourceSize: Qt.size(Math.ceil(width), Math.ceil(height))
                source: Icons.source("guitars")
                color: Theme.muted
            }
        }

        WebImage {
            id: image
            objectName: "image"
            anchors.fill: parent
            visible: status === WebImage.Ready
            source: artworkImage.size > 0 ? ArtworkAddress.loadable(artworkImage.url) : ""
            sourceSize: Qt.size(artworkImage.size, artworkImage.size)
        }
    }
}
