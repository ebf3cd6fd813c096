#pragma once
// A window holding one view of the words area, offscreen, for tests that click, hold and look: it fails
// the test on any QML warning.

#include <memory>

#include <QByteArray>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/support/QmlTestWindows.h"

namespace harmolade::test {

class QmlViewFixture : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = qInstallMessageHandler(collect);
        messages().clear();
        engine_.addImportPath(QStringLiteral("qrc:/"));
    }
    void TearDown() override {
        window_.reset();
        QCoreApplication::processEvents();
        qInstallMessageHandler(previous_);
        EXPECT_TRUE(messages().isEmpty()) << messages().join(QLatin1Char('\n')).toStdString();
    }

    // A window of `width` × `height` holding a `type` with the `properties` given (QML), named "view",
    // filling it.
    QObject* show(const QByteArray& type, const QByteArray& properties = {}, int width = 600, int height = 300) {
        window_ = createQmlWindow(engine_,
                                  "import QtQuick\nimport Harmolade.Words\nWindow {\n    width: " +
                                      QByteArray::number(width) + "; height: " + QByteArray::number(height) +
                                      "\n    " + type + " { objectName: \"view\"; anchors.fill: parent; " +
                                      properties + " }\n}\n",
                                  QUrl(QStringLiteral("qrc:/tests/WordsView.qml")));
        if (!window_) return nullptr;
        window_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        return window_->findChild<QObject*>(QStringLiteral("view"));
    }

    // Delegates of views have no QObject parent, so items are found through the visual tree.
    QQuickItem* item(const QString& name) const { return find(window_->contentItem(), name); }
    static QQuickItem* find(QQuickItem* root, const QString& name) { return findItem(root, name); }
    static QPoint centreOf(const QQuickItem* item) {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    void click(QPoint at) { QTest::mouseClick(window_.get(), Qt::LeftButton, Qt::NoModifier, at); }
    void click(const QQuickItem* item) { click(centreOf(item)); }
    // Held for 0.7 s: the wait lets the long-press timer fire, and the release's delay moves the
    // events' time stamps on as far, since handlers time a press by them.
    void longPress(QPoint at) {
        QTest::mousePress(window_.get(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::qWait(700);
        QTest::mouseRelease(window_.get(), Qt::LeftButton, Qt::NoModifier, at, 700);
    }

    QQmlEngine engine_;
    std::unique_ptr<QQuickWindow> window_;

private:
    static QStringList& messages() {
        static QStringList list;
        return list;
    }
    static void collect(QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type != QtDebugMsg && type != QtInfoMsg) messages() << message;
    }

    QtMessageHandler previous_ = nullptr;
};

}  // namespace harmolade::test
