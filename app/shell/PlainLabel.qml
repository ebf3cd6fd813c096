import QtQuick
import QtQuick.Controls

// A label whose text is shown exactly as written. Names from tabs, songs, servers and peers can hold
// "<b>" or "<img src=…>": Qt's automatic format would draw them as markup and fetch the images.
Label {
    textFormat: Text.PlainText
}
