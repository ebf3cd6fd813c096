/*
 * Loads the library's QML view into a window that is already on screen and keeps it the window's
 * size. The view is created in two steps: it gets its parents, size, model and commands first, and
 * only then is its creation completed.
 */
#include "tests/app/library/LibraryWindowHost.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <gtest/gtest.h>

#include "app/library/LibraryViewModel.h"
#include "app/shell/AppCommands.h"
#include "tests/support/WaitUntil.h"

namespace harmolade::test {

std::unique_ptr<QQuickWindow> showLibraryView(QQmlEngine& engine, LibraryViewModel& model, AppCommands& commands,
                                              QSize size) {
    engine.addImportPath(QStringLiteral("qrc:/"));
    auto window = std::make_unique<QQuickWindow>();
    window->resize(size);
    window->show();
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Harmolade/Library/LibraryView.qml")));
    EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
    QObject* object = component.beginCreate(engine.rootContext());
    auto* view = qobject_cast<QQuickItem*>(object);
    EXPECT_NE(view, nullptr);
    if (!view) return window;
    // The QObject parent decides who deletes the view; the item parent decides where it is drawn.
    // It needs both.
    view->setParent(window->contentItem());
    view->setParentItem(window->contentItem());
    view->setSize(window->size());
    view->setProperty("model", QVariant::fromValue(&model));
    view->setProperty("commands", QVariant::fromValue<QObject*>(&commands));
    component.completeCreate();
    // The view as context object ends the connection when it is destroyed, so the lambda cannot
    // reach a deleted item.
    QObject::connect(window.get(), &QQuickWindow::widthChanged, view, [view, w = window.get()] { view->setSize(w->size()); });
    QObject::connect(window.get(), &QQuickWindow::heightChanged, view, [view, w = window.get()] { view->setSize(w->size()); });
    return window;
}

}  // namespace harmolade::test
