#pragma once
// LibraryView.qml in a shown window, made as the application makes it: inside a window that is already
// on screen, so its sheets know their parent window from the start.

#include <memory>

#include <QQmlEngine>
#include <QQuickWindow>

namespace harmolade {
class AppCommands;
class LibraryViewModel;
}  // namespace harmolade

namespace harmolade::test {

// The window owns the view; null on a load error (printed by the test).
std::unique_ptr<QQuickWindow> showLibraryView(QQmlEngine& engine, LibraryViewModel& model, AppCommands& commands,
                                              QSize size = {1100, 720});

}  // namespace harmolade::test
