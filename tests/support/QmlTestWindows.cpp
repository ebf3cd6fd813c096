/*
 * Builds test windows from QML text or a QML file and searches their visual trees. Failures to
 * build from text are reported to GoogleTest and give a null result, while loadQmlView() leaves
 * the status for its caller to check. The searches need a root that is not null.
 */
#include "tests/support/QmlTestWindows.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <gtest/gtest.h>

namespace harmolade::test {

std::unique_ptr<QQuickWindow> createQmlWindow(QQmlEngine& engine, const QByteArray& qml, const QUrl& source,
                                              const QVariantMap& properties) {
    QQmlComponent component(&engine);
    component.setData(qml, source);
    std::unique_ptr<QObject> created(component.createWithInitialProperties(properties));
    // A property the QML does not have leaves the object made but the component in error.
    if (component.isError()) {
        ADD_FAILURE() << component.errorString().toStdString();
        return nullptr;
    }
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(created.get()));
    if (!window) {
        ADD_FAILURE() << source.toString().toStdString() << " does not describe a window";
        return nullptr;
    }
    // Both pointers own the window until here; without the release it would be deleted twice.
    created.release();
    return window;
}

std::unique_ptr<QQuickView> loadQmlView(const QUrl& source, const QVariantMap& properties, int width, int height) {
    auto view = std::make_unique<QQuickView>();
    view->engine()->addImportPath(QStringLiteral("qrc:/"));
    view->setInitialProperties(properties);
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->resize(width, height);
    // Loading starts here, so the import path and the initial properties have to be set by now.
    view->setSource(source);
    return view;
}

// Searches depth first, so with duplicate names its result may differ from the first of
// visibleItemsNamed().
QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findItem(child, name)) return found;
    return nullptr;
}

QList<QQuickItem*> allItems(QQuickItem* root) {
    QList<QQuickItem*> items{root};
    // The list grows while it is walked, which gives the level order; an index survives the growth
    // where iterators would not.
    for (int i = 0; i < items.size(); ++i) items += items[i]->childItems();
    return items;
}

QList<QQuickItem*> visibleItemsNamed(QQuickItem* root, const QString& name) {
    QList<QQuickItem*> found;
    for (QQuickItem* item : allItems(root))
        if (item->isVisible() && item->objectName() == name) found << item;
    return found;
}

}  // namespace harmolade::test
