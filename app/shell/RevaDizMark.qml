import QtQuick

// The application's mark, scaled to fit whatever room it is given.
Image {
    source: Qt.resolvedUrl("RevaDiz.png")  // against this file, wherever the mark is used
    fillMode: Image.PreserveAspectFit
    mipmap: true
    Accessible.ignored: true
}
