/*
 * Swaps in a Qt message handler for the length of each test and shows a QML view meanwhile.
 * SetUp() has to come before showView(), so that messages from loading land in the shared list,
 * which it first empties of an earlier test's.
 */
#include "tests/support/QmlFileViewTest.h"

#include <QCoreApplication>
#include <QQuickItem>

#include "tests/support/QmlTestWindows.h"

namespace harmolade::test {

namespace {

// Qt's message handler is a plain function, so what it keeps lives outside the test.
QStringList& viewMessages() {
    static QStringList list;
    return list;
}

void collectViewMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg) viewMessages() << message;
}

}  // namespace

void QmlFileViewTest::SetUp() {
    previous_ = qInstallMessageHandler(collectViewMessage);
    viewMessages().clear();
}

void QmlFileViewTest::TearDown() {
    // The view goes first, so that what Qt logs while destroying it is still collected.
    view_.reset();
    qInstallMessageHandler(previous_);
}

QQuickItem* QmlFileViewTest::showView(const QUrl& source, const QVariantMap& properties, int width, int height) {
    view_ = loadQmlView(source, properties, width, height);
    // A failed expectation does not stop the test here, so the root item returned may be null.
    EXPECT_EQ(view_->status(), QQuickView::Ready);
    view_->show();
    settle();
    return view_->rootObject();
}

void QmlFileViewTest::settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

QList<QQuickItem*> QmlFileViewTest::named(QQuickItem* root, const QString& name) {
    return visibleItemsNamed(root, name);
}

QStringList& QmlFileViewTest::messages() { return viewMessages(); }

}  // namespace harmolade::test
