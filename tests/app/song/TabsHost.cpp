/*
 * Loads a small QML scene for one SongScreen and finds objects in it by name. The constructor
 * keeps the loaded object and a borrowed pointer to it as an item, through which every lookup
 * goes, so lookups need that cast to have succeeded.
 */
#include "tests/app/song/TabsHost.h"


#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>

#include "app/song/SongScreen.h"
#include "tests/app/song/ScreenQmlHost.h"
#include "tests/support/WaitUntil.h"

namespace harmolade::test {

namespace {

const char* kTabsHostQml = R"(
import QtQuick
import Harmolade.Shell
import Harmolade.Song

Rectangle {
    id: host
    property var screen: null
    color: Theme.ground

    TabSourcesPane { anchors.fill: parent; screen: host.screen }
    TabSheets { objectName: "sheets"; screen: host.screen; anchors.fill: parent }
}
)";

}  // namespace

TabsHost::TabsHost(SongScreen& screen, int width, int height) {
    owner_ = showScreenQml(view_, screen, kTabsHostQml, QStringLiteral("TabsHost.qml"), width, height);
    root_ = qobject_cast<QQuickItem*>(owner_.get());
}

QQuickWindow* TabsHost::sheetWindow(const QString& loaderName) const {
    auto* loader = find(loaderName);
    if (!loader) return nullptr;
    // A Loader's item is null while nothing is loaded, and both casts pass that null on to the
    // caller.
    return qobject_cast<QQuickWindow*>(qvariant_cast<QObject*>(loader->property("item")));
}

}  // namespace harmolade::test
