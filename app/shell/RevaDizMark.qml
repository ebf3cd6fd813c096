import QtQuick

// The application's mark, scaled to fit whatever room it is given.
Image {
    source: "RevaDiz.png"
    fillMode: Image.PreserveAspectFit
    mipmap: true
    Accessible.ignored: true
}
