import QtQuick

// A text item whose text is shown exactly as written, never as markup (see PlainLabel).
Text {
    textFormat: Text.PlainText
}
