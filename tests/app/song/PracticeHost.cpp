/*
 * Builds the window by handing an inline QML scene and the given screen to showScreenQml, then
 * keeps the returned root so that lookups by object name can start from it. The scene stacks three
 * views in a column and lays the sheets over the whole area.
 */
#include "tests/app/song/PracticeHost.h"


#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include "app/song/SongScreen.h"
#include "tests/app/song/ScreenQmlHost.h"
#include "tests/support/WaitUntil.h"

namespace harmolade::test {

namespace {

const char* kPracticeHostQml = R"(
import QtQuick
import Harmolade.Shell
import Harmolade.Song

Rectangle {
    id: host
    property var screen: null
    color: Theme.ground

    Column {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12
        SongNavigatorSheet { objectName: "navigator"; screen: host.screen; width: parent.width; height: 300 }
        SelectionControls { objectName: "selection"; screen: host.screen; width: parent.width }
        TrickySuggestionControls { objectName: "suggestion"; screen: host.screen; width: parent.width }
    }
    PracticeSheets { objectName: "sheets"; screen: host.screen; anchors.fill: parent }
}
)";

}  // namespace

PracticeHost::PracticeHost(SongScreen& screen, int width, int height) {
    owner_ = showScreenQml(view_, screen, kPracticeHostQml, QStringLiteral("PracticeHost.qml"), width, height);
    // Cannot be null here, because showScreenQml aborts when the root is not an item.
    root_ = qobject_cast<QQuickItem*>(owner_.get());
}

}  // namespace harmolade::test
