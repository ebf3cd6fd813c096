// The arrival banner's view offscreen: it follows the library sync through its three states without a
// warning, and its close button empties the counts.

#include <memory>
#include <optional>

#include <QAccessible>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/sync/LibrarySyncRowModel.h"
#include "tests/app/sync/LibrarySyncTestScene.h"
#include "tests/support/CollectedWarnings.h"
#include "tests/support/QmlTestWindows.h"

using namespace harmolade;
using namespace harmolade::test;

namespace {

class LibrarySyncRowViewTest : public LibrarySyncScene {
protected:
    void SetUp() override { warnings.emplace(); }
    void TearDown() override {
        window.reset();
        const QStringList said = warnings->messages();
        warnings.reset();
        EXPECT_TRUE(said.isEmpty()) << said.join(u'\n').toStdString();
    }

    void show() {
        row = std::make_unique<LibrarySyncRowModel>(sync());
        engine.addImportPath(QStringLiteral("qrc:/"));
        window = createQmlWindow(engine,
                                 "import QtQuick\nimport Harmolade.Shell\nimport Harmolade.Sync\n"
                                 "ThemedWindow { id: shown; width: 360; height: 120; property var rowModel\n"
                                 "  LibrarySyncRow { objectName: \"row\"; width: 360; model: shown.rowModel } }",
                                 QUrl(QStringLiteral("qrc:/library-sync-row-test.qml")),
                                 {{"rowModel", QVariant::fromValue(static_cast<QObject*>(row.get()))}});
        ASSERT_NE(window, nullptr);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    QQuickItem* item(const QString& name) const { return findItem(window->contentItem(), name); }

    QQmlEngine engine;
    std::unique_ptr<LibrarySyncRowModel> row;
    std::unique_ptr<QQuickWindow> window;

private:
    std::optional<CollectedWarnings> warnings;
};

TEST_F(LibrarySyncRowViewTest, FollowsTheArrivalsAndClosesTheCounts) {
    show();
    QQuickItem* shown = item("row");
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(shown->isVisible());
    EXPECT_EQ(shown->implicitHeight(), 0);

    syncer->setArrived({{"Mac", 3}, {"iPhone", 1}});
    syncer->setArriving(LibrarySync::Arriving{"Mac", "Blue Train", 0.4});
    EXPECT_TRUE(shown->isVisible());
    EXPECT_GT(shown->implicitHeight(), 0);
    EXPECT_TRUE(item("arriving")->isVisible());
    EXPECT_FALSE(item("arrived")->isVisible());
    EXPECT_EQ(item("arrivingText")->property("text").toString(), "From your computer: Blue Train");
    EXPECT_DOUBLE_EQ(item("arrivingProgress")->property("value").toDouble(), 0.4);

    syncer->setArriving(std::nullopt);
    EXPECT_FALSE(item("arriving")->isVisible());
    EXPECT_TRUE(item("arrived")->isVisible());
    EXPECT_EQ(item("arrivedText")->property("text").toString(),
              "From your computer: 3 new songs\nFrom your phone: 1 new song");
    QQuickItem* close = item("closeButton");
    ASSERT_NE(close, nullptr);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(close);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Close");

    const QPointF centre = close->mapToScene(QPointF(close->width() / 2, close->height() / 2));
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
    EXPECT_TRUE(syncer->arrived().isEmpty());
    EXPECT_FALSE(shown->isVisible());
}

}  // namespace
