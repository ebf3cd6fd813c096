#pragma once
// A view's QML in a window of a test's own, and its items found by name: the common start of the view
// tests.

#include <memory>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

class QQmlEngine;
class QQuickItem;
class QQuickView;
class QQuickWindow;

namespace harmolade::test {

// Creates the window that `qml` describes (`source` names it in messages) with these initial
// properties; none, and a failure of the running test with the QML's errors, when that fails or its
// root is not a window. Not shown.
std::unique_ptr<QQuickWindow> createQmlWindow(QQmlEngine& engine, const QByteArray& qml, const QUrl& source,
                                              const QVariantMap& properties = {});

// A view of the QML file at `source`, made with these initial properties, its root item sized to the
// view's `width` × `height`; not shown. Its status says whether it loaded.
std::unique_ptr<QQuickView> loadQmlView(const QUrl& source, const QVariantMap& properties, int width, int height);

// The item named `name` at or under `root` in the visual tree, which also holds a view's delegates
// (they have no QObject parent); none when there is no such item.
QQuickItem* findItem(QQuickItem* root, const QString& name);
// `root` and every item under it in the visual tree, level by level.
QList<QQuickItem*> allItems(QQuickItem* root);
// The visible items named `name` at or under `root`, in the order of allItems().
QList<QQuickItem*> visibleItemsNamed(QQuickItem* root, const QString& name);

}  // namespace harmolade::test
