/*
 * Loads the window's QML from compiled-in resources; since load() returns no status, an empty root
 * list means failure.
 */
#include "app/shell/ApplicationWindowLoader.h"

#include <QUrl>

namespace harmolade {

bool loadLibraryWindow(QQmlApplicationEngine& engine) {
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(QStringLiteral("qrc:/Harmolade/Shell/LibraryWindow.qml")));
    return !engine.rootObjects().isEmpty();
}

}  // namespace harmolade
