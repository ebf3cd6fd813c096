#include "tests/app/song/ChordsWordsHost.h"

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
    WordsView { objectName: "wordsView"; screen: host.screen; anchors.fill: parent }
    ChordsWordsSheets { objectName: "sheets"; screen: host.screen; anchors.fill: parent }
}
)";

}  // namespace

ChordsWordsHost::ChordsWordsHost(SongScreen& screen, int width, int height) {
    view_.engine()->addImportPath(QStringLiteral("qrc:/"));
    view_.resize(width, height);
    QQmlComponent component(view_.engine());
    component.setData(kHost, QUrl(QStringLiteral("qrc:/tests/ChordsWordsHost.qml")));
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

QObject* ChordsWordsHost::findAnywhere(const QString& name) const {
    if (auto* found = root_->findChild<QObject*>(name)) return found;
    return view_.contentItem()->findChild<QObject*>(name);
}

}  // namespace harmolade::test
