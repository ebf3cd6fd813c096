#include "tests/app/song/TabsHost.h"

#include <cstdio>
#include <cstdlib>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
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

    TabSourcesPane { anchors.fill: parent; screen: host.screen }
    TabSheets { objectName: "sheets"; screen: host.screen; anchors.fill: parent }
}
)";

}  // namespace

TabsHost::TabsHost(SongScreen& screen, int width, int height) {
    view_.engine()->addImportPath(QStringLiteral("qrc:/"));
    view_.resize(width, height);
    QQmlComponent component(view_.engine());
    component.setData(kHost, QUrl(QStringLiteral("qrc:/tests/TabsHost.qml")));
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

QQuickWindow* TabsHost::sheetWindow(const QString& loaderName) const {
    auto* loader = find(loaderName);
    if (!loader) return nullptr;
    return qobject_cast<QQuickWindow*>(qvariant_cast<QObject*>(loader->property("item")));
}

}  // namespace harmolade::test
