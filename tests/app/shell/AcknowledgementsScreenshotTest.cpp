// The acknowledgements and a licence page as a user sees them, on Xvfb: kept as pictures for review.

#include <algorithm>
#include <memory>

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/shell/Acknowledgement.h"
#include "app/shell/LicensePage.h"
#include "tests/support/Screenshots.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;

// One window serves both pictures: the list is saved first, then the test scrolls to one row,
// clicks it and saves the page that opens. An ASSERT that fails ends the run there, so the second
// picture needs each earlier step to hold.
TEST(AcknowledgementsScreenshot, TheListAndALicencePage) {
    ASSERT_TRUE(onXDisplay()) << "run through run_under_xvfb.sh";
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import Harmolade.Shell
Window {
    width: 600; height: 700; visible: true
    AcknowledgementsView { anchors.fill: parent }
}
)",
                      QUrl(QStringLiteral("qrc:/tests/Window.qml")));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    ASSERT_NE(window, nullptr) << component.errorString().toStdString();
    ASSERT_FALSE(saveScreenshot(*window, QStringLiteral("acknowledgements")).empty());

    // The ONNX Runtime row, where it stands among the libraries.
    auto* list = window->findChild<QQuickItem*>(QStringLiteral("acknowledgements"));
    ASSERT_NE(list, nullptr);
    const auto& libraries = Acknowledgement::libraries();
    const auto onnx = std::find_if(libraries.begin(), libraries.end(),
                                   [](const Acknowledgement& a) { return a.name == QStringLiteral("ONNX Runtime"); });
    ASSERT_NE(onnx, libraries.end());
    const int onnxRow = static_cast<int>(onnx - libraries.begin());
    // The view must scroll first, because a ListView builds items only for rows in or near its
    // visible area, and itemAtIndex returns null for the others.
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, onnxRow), Q_ARG(int, 0));  // ListView.Beginning
    QQuickItem* row = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, onnxRow));
        return row != nullptr;
    }));
    ASSERT_NE(row, nullptr);
    // The click lands 20 across and 10 down from the row's own top left corner, mapped to window
    // coordinates because the row has been scrolled.
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, row->mapToScene(QPointF(20, 10)).toPoint());
    auto* stack = window->findChild<QQuickItem*>(QStringLiteral("stack"));
    ASSERT_TRUE(waitUntil([&] {
        // Both conditions matter: the texts may arrive while the page is still sliding in, and a
        // picture taken then would show it halfway. The page is looked up on each poll because it
        // exists only after the click has been handled.
        const auto* page = window->findChild<LicensePage*>();
        return page && page->loaded() && !stack->property("busy").toBool();
    }));
    EXPECT_EQ(window->findChild<LicensePage*>()->name(), QStringLiteral("ONNX Runtime"));
    ASSERT_FALSE(saveScreenshot(*window, QStringLiteral("licence-onnxruntime")).empty());
}
