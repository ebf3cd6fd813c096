/*
 * Opens the window on a small QML root that lays the sheets over the words view, both bound to the
 * same screen, and finds items in it by object name.
 */
#include "tests/app/song/ChordsWordsHost.h"


#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include "app/song/SongScreen.h"
#include "tests/app/song/ScreenQmlHost.h"
#include "tests/support/WaitUntil.h"

namespace harmolade::test {

namespace {

const char* kChordsWordsHostQml = R"(
import QtQuick
import Harmolade.Shell
import Harmolade.Song

Rectangle {
    id: host
    property var screen: null
    color: Theme.ground
    WordsView { objectName: "wordsView"; screen: host.screen; anchors.fill: parent }
    ChordsWordsSheets { objectName: "sheets"; screen: host.screen; anchors.fill: parent }
}
)";

}  // namespace

ChordsWordsHost::ChordsWordsHost(SongScreen& screen, int width, int height) {
    owner_ = showScreenQml(view_, screen, kChordsWordsHostQml, QStringLiteral("ChordsWordsHost.qml"), width, height);
    // A borrowed pointer into the object that owner_ holds; it is valid only as long as owner_ is.
    root_ = qobject_cast<QQuickItem*>(owner_.get());
}

QObject* ChordsWordsHost::findAnywhere(const QString& name) const {
    // Items below the root come first; the wider search from the window's content item is for what
    // lies outside it.
    if (auto* found = root_->findChild<QObject*>(name)) return found;
    return view_.contentItem()->findChild<QObject*>(name);
}

}  // namespace harmolade::test
