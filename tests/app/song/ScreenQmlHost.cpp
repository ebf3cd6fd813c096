#include "tests/app/song/ScreenQmlHost.h"

#include <cstdio>
#include <cstdlib>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>
#include <QUrl>

#include "app/song/SongScreen.h"
#include "tests/support/WaitUntil.h"

namespace harmolade::test {

std::unique_ptr<QObject> showScreenQml(QQuickView& view, SongScreen& screen, const QByteArray& qml,
                                       const QString& name, int width, int height) {
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.resize(width, height);
    QQmlComponent component(view.engine());
    component.setData(qml, QUrl(QStringLiteral("qrc:/tests/") + name));
    std::unique_ptr<QObject> owner(
        component.createWithInitialProperties({{QStringLiteral("screen"), QVariant::fromValue(&screen)}}));
    auto* root = qobject_cast<QQuickItem*>(owner.get());
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        std::abort();
    }
    root->setParentItem(view.contentItem());
    root->setSize(QSizeF(width, height));
    view.show();
    (void)QTest::qWaitForWindowExposed(&view);
    spinEvents(std::chrono::milliseconds(20));
    return owner;
}

}  // namespace harmolade::test
