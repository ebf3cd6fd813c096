import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: window
    objectName: "library"
    title: "Harmolade"
    width: 1100
    height: 720
    minimumWidth: 900
    minimumHeight: 600
    visible: true
}
