// Harmolade: learn songs from recordings.

#include <cstdlib>
#include <unistd.h>

#include <QGuiApplication>
#include <QtWebEngineQuick/QtWebEngineQuick>

#include "HarmoladeQmlModules.h"
#include "app/shell/ApplicationWindowLoader.h"

int main(int argc, char* argv[]) {
    // Chromium, behind the notation page, refuses its sandbox when run as root; a normal user keeps it.
    if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    // Web views need this before the application object exists.
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Harmolade"));
    QGuiApplication::setApplicationName(QStringLiteral("Harmolade"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Harmolade"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.harmolade.Harmolade"));

    QQmlApplicationEngine engine;
    if (!harmolade::loadLibraryWindow(engine)) return 1;
    return QGuiApplication::exec();
}
