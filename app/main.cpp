// Harmolade: learn songs from recordings.

#include <QGuiApplication>

#include "HarmoladeQmlModules.h"
#include "app/shell/ApplicationWindowLoader.h"

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Harmolade"));
    QGuiApplication::setApplicationName(QStringLiteral("Harmolade"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Harmolade"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.harmolade.Harmolade"));

    QQmlApplicationEngine engine;
    if (!harmolade::loadLibraryWindow(engine)) return 1;
    return QGuiApplication::exec();
}
