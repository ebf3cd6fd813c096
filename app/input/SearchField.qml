import QtQuick
import QtQuick.Controls

// The text field that searches a list. focusSearchField() finds fields of this kind.
TextField {
    readonly property bool isSearchField: true
    placeholderText: "Search"
    selectByMouse: true
    inputMethodHints: Qt.ImhNoPredictiveText
}
