/*
 * Turns QML text into a live window that tests can send input to, and waits for the window system
 * at each step so that no test acts too early. Construction loads the text, shows the window,
 * waits until it is exposed and then, if asked, until it has the focus. Problems are recorded as
 * test failures without stopping the test, so callers go on with a usable window object.
 */
#include "tests/app/input/InputTestSupport.h"

#include <QQmlComponent>
#include <QTest>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"

namespace harmolade::test {

QmlWindow::QmlWindow(const QByteArray& qml, bool activate) {
    engine_.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine_);
    component.setData(qml, QUrl(QStringLiteral("qrc:/tests/Window.qml")));
    window_.reset(qobject_cast<QQuickWindow*>(component.create()));
    if (!window_) {
        ADD_FAILURE() << component.errorString().toStdString();
        // An empty window stands in when the QML fails to load or its root is not a window,
        // because the accessors dereference this pointer unchecked.
        window_ = std::make_unique<QQuickWindow>();
    }
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    if (activate) this->activate();
}

QmlWindow::~QmlWindow() {
    // The window goes while its engine still exists, and the events this leaves behind are handled
    // before the engine goes too.
    window_.reset();
    QCoreApplication::processEvents();
}

void QmlWindow::activate() { activateWindow(*window_); }

void activateWindow(QWindow& window) {
    window.requestActivate();
    // The window system reports the activation later: wait until the focus has really moved.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == &window; }));
}

// An item of 100 by 50 at the window's origin gives (50, 25), ready to pass to a simulated click.
QPoint centreOf(const QQuickItem& item) {
    return item.mapToScene(QPointF(item.width() / 2, item.height() / 2)).toPoint();
}

}  // namespace harmolade::test
