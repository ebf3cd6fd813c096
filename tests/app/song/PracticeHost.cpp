#include "tests/app/song/PracticeHost.h"

#include <cstdio>
#include <cstdlib>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include "app/song/SongScreen.h"
#include "tests/support/WaitUntil.h"

namespace harmolade::test {

namespace {

const char* kHost = R"(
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
    view_.engine()->addImportPath(QStringLiteral("qrc:/"));
    view_.resize(width, height);
    QQmlComponent component(view_.engine());
    component.setData(kHost, QUrl(QStringLiteral("qrc:/tests/PracticeHost.qml")));
    if (!component.isReady()) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        std::abort();
    }
    owner_.reset(component.createWithInitialProperties({{QStringLiteral("screen"), QVariant::fromValue(&screen)}}));
    root_ = qobject_cast<QQuickItem*>(owner_.get());
    if (!root_) qFatal("%s", qPrintable(component.errorString()));
    root_->setParentItem(view_.contentItem());
    root_->setSize(QSizeF(width, height));
    view_.show();
    (void)QTest::qWaitForWindowExposed(&view_);
    spinEvents(std::chrono::milliseconds(20));
}

}  // namespace harmolade::test
