// Screenshots on Xvfb: a window's picture reaches the screenshot folder as a user would see it.

#include <memory>

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include "tests/support/Screenshots.h"

using namespace harmolade::test;

// The window is blue with an orange right half starting at x = 100, so a blank, shifted or
// mirrored picture fails one of the two colour checks.
TEST(Screenshots, KeepsWhatTheWindowShows) {
    ASSERT_TRUE(onXDisplay()) << "run through run_under_xvfb.sh";
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        Window {
            width: 200; height: 120; color: "#204080"
            Rectangle { x: 100; width: 100; height: 120; color: "#e0a020" }
        })", QUrl());
    std::unique_ptr<QObject> object(component.create());
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    // A mistake in the QML makes create() return null, which the cast passes on; errorString()
    // then says why.
    ASSERT_NE(window, nullptr) << component.errorString().toStdString();

    const auto file = saveScreenshot(*window, QStringLiteral("support-two-colours"));
    ASSERT_FALSE(file.empty());
    const QImage picture(QString::fromStdString(file.string()));
    ASSERT_FALSE(picture.isNull());
    // On a scaled display the picture has more pixels than the window has units: 400 pixels give a
    // scale of 2, and the point (50, 60) is read at (100, 120).
    const qreal scale = picture.width() / 200.0;
    EXPECT_EQ(picture.pixelColor(int(50 * scale), int(60 * scale)).name(), QStringLiteral("#204080"));
    EXPECT_EQ(picture.pixelColor(int(150 * scale), int(60 * scale)).name(), QStringLiteral("#e0a020"));
}
