// The keys sheet as a user sees it, on Xvfb: kept as a picture for review.

#include <memory>

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/shell/Theme.h"
#include "tests/support/Screenshots.h"

using namespace harmolade;
using namespace harmolade::test;

TEST(KeysSheetScreenshot, DrawsOnTheThemesGround) {
    // Without an X display the test fails instead of being skipped, so a wrong way of running it
    // is noticed.
    ASSERT_TRUE(onXDisplay()) << "run through run_under_xvfb.sh";
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import Harmolade.Input
Window {
    width: 900; height: 700; visible: true
    property alias sheet: sheet
    KeysSheet { id: sheet }
}
)",
                      QUrl(QStringLiteral("qrc:/tests/Window.qml")));
    std::unique_ptr<QObject> library(component.create());
    ASSERT_NE(library, nullptr) << component.errorString().toStdString();
    // The sheet is a window of its own inside the root window, so it is fetched through the root's
    // alias property.
    auto* sheet = qvariant_cast<QQuickWindow*>(library->property("sheet"));
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(qobject_cast<QWindow*>(library.get())));
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));

    const auto file = saveScreenshot(*sheet, QStringLiteral("keys-sheet"));
    ASSERT_FALSE(file.empty());
    const QImage picture(QString::fromStdString(file.string()));
    // The picture may hold more pixels than the sheet has units, so positions are scaled by its
    // width. A width of 860 gives scale 1; a width of 1720 gives 2, and the height must then be
    // 1240.
    const qreal scale = picture.width() / 860.0;
    EXPECT_EQ(picture.height(), qRound(620 * scale));
    // The sampled point lies at mid-width, 10 units above the bottom edge of 620. Comparing names
    // compares red, green and blue as hex text and leaves alpha out.
    EXPECT_EQ(picture.pixelColor(int(430 * scale), int(610 * scale)).name(), Theme::current().ground.name());
}
