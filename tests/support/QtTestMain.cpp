// Test main for tests that need a Qt application object: offscreen, software rendering, in-memory secrets,
// and web views ready to be made.

#include <cstdlib>
#include <unistd.h>

#include <QGuiApplication>
#include <QtWebEngineQuick/QtWebEngineQuick>
#include <gtest/gtest.h>

#include "shared/secrets/SecretStore.h"
#include "tests/support/TestEnvironment.h"

int main(int argc, char** argv) {
    harmolade::test::isolateUserFolders();
    // Secrets stay in this process: no test reaches the desktop's keyring.
    harmolade::keepSecretsInMemory();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_QUICK_BACKEND", "software", 0);
    // Chromium refuses its sandbox when run as root.
    if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    ::testing::InitGoogleTest(&argc, argv);
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Harmolade"));
    QGuiApplication::setApplicationName(QStringLiteral("Harmolade"));
    return RUN_ALL_TESTS();
}
