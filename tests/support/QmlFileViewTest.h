#pragma once
// A test of the view of one QML file in a window of its own, offscreen: what Qt logs above debug and
// info during the test is kept in `messages()`, so that the test can require the view said nothing.

#include <memory>

#include <QList>
#include <QQuickView>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <gtest/gtest.h>

class QQuickItem;

namespace harmolade::test {

class QmlFileViewTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Shows the view of `source`, made with these initial properties, at `width` × `height`, and lets
    // it settle; its root item. A view that does not load fails the test.
    QQuickItem* showView(const QUrl& source, const QVariantMap& properties, int width, int height);
    // Lets queued events, and those they post, run for a few rounds.
    static void settle();
    // The visible items named `name` at or under `root`, in the visual tree's order.
    static QList<QQuickItem*> named(QQuickItem* root, const QString& name);
    static QStringList& messages();

    std::unique_ptr<QQuickView> view_;

private:
    QtMessageHandler previous_ = nullptr;
};

}  // namespace harmolade::test
