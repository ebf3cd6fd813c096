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
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;

namespace {

// Loads the arrival banner offscreen and checks that it follows the sync's state and that its
// close button clears that state. show() puts the model and the window over the scene's sync;
// tests then change the sync directly and look up the QML items by object name. Warnings are
// collected from SetUp() to TearDown(), and one is enough to fail a test.
class LibrarySyncRowViewTest : public LibrarySyncScene {
protected:
    void SetUp() override { warnings.emplace(); }
    void TearDown() override {
        // The window goes while warnings are still being collected, so those raised by its
        // destruction count too. The messages are copied out because the collector is gone by the
        // time they are checked.
        window.reset();
        const QStringList said = warnings->messages();
        warnings.reset();
        EXPECT_TRUE(said.isEmpty()) << said.join(u'\n').toStdString();
    }

    // Keeps a sync the test has already made and makes one only if there is none. The width is
    // used for both the window and the row, so the row has no spare room beside it.
    void show(int width = 360) {
        if (!syncer) sync();
        row = std::make_unique<LibrarySyncRowModel>(*syncer);
        engine.addImportPath(QStringLiteral("qrc:/"));
        const QByteArray qml = "import QtQuick\nimport Harmolade.Shell\nimport Harmolade.Sync\n"
                               "ThemedWindow { id: shown; width: " + QByteArray::number(width) +
                               "; height: 200; property var rowModel\n"
                               "  LibrarySyncRow { objectName: \"row\"; width: " + QByteArray::number(width) +
                               "; model: shown.rowModel } }";
        // The width is part of the address, so each size is a document of its own and a warning
        // names the one it came from.
        window = createQmlWindow(engine, qml, QUrl(QStringLiteral("qrc:/library-sync-row-test-%1.qml").arg(width)),
                                 {{"rowModel", QVariant::fromValue(static_cast<QObject*>(row.get()))}});
        ASSERT_NE(window, nullptr);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    QQuickItem* item(const QString& name) const { return findItem(window->contentItem(), name); }

    QQmlEngine engine;
    std::unique_ptr<LibrarySyncRowModel> row;
    // Declared after the engine and the model, so it is destroyed before both if a test leaves it
    // open.
    std::unique_ptr<QQuickWindow> window;

private:
    std::optional<CollectedWarnings> warnings;
};

TEST_F(LibrarySyncRowViewTest, FollowsTheArrivalsAndClosesTheCounts) {
    show();
    QQuickItem* shown = item("row");
    ASSERT_NE(shown, nullptr);
    // With nothing arriving and no counts the row is hidden and has no height, so it leaves no gap
    // in a layout.
    EXPECT_FALSE(shown->isVisible());
    EXPECT_EQ(shown->implicitHeight(), 0);

    // The counts are already there when the song starts to arrive, yet only the arriving part
    // shows: it takes precedence until it is cleared.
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
    // The device names are turned into "your computer" and "your phone", and the noun follows the
    // number: 3 songs, 1 song. The order matches that of the map's keys, where "Mac" sorts before
    // "iPhone" because capitals come first.
    EXPECT_EQ(item("arrivedText")->property("text").toString(),
              "From your computer: 3 new songs\nFrom your phone: 1 new song");
    QQuickItem* close = item("closeButton");
    ASSERT_NE(close, nullptr);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(close);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Close");

    // The click goes to the button's place in the window and not to the item itself, so it also
    // shows that the button can be reached there.
    const QPointF centre = close->mapToScene(QPointF(close->width() / 2, close->height() / 2));
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
    // The close button empties the counts in the sync itself; the row disappears as a result.
    EXPECT_TRUE(syncer->arrived().isEmpty());
    EXPECT_FALSE(shown->isVisible());
}

}  // namespace

namespace {

// Where an item lies in the row's own coordinates.
QRectF inRow(QQuickItem* item, QQuickItem* row) {
    return item->mapRectToItem(row, QRectF(0, 0, item->width(), item->height()));
}

// Long device names at the sidebar's narrowest (and narrower): the texts stay inside the row, the close
// button stays whole and clickable beside them.
TEST_F(LibrarySyncRowViewTest, LongDeviceNamesStayInsideTheRowAtTheSidebarsNarrowestWidth) {
    const QString longName = QStringLiteral("Kitchen Workstation by the Window Upstairs");
    // Without spaces there is nowhere to wrap between words, so this name has to be broken or
    // elided inside the word.
    const QString unbroken = QStringLiteral("KitchenWorkstationByTheWindowUpstairsLeftOfTheDoor");
    for (const int width : {280, 220}) {
        SCOPED_TRACE(width);
        // Called here because show() would otherwise keep the sync of the previous width.
        sync();
        show(width);
        QQuickItem* shown = item("row");
        ASSERT_NE(shown, nullptr);

        syncer->setArriving(LibrarySync::Arriving{unbroken, QStringLiteral("A Very Long Song Title Indeed"), 0.5});
        QQuickItem* arriving = item("arrivingText");
        const QRectF arrivingText = inRow(arriving, shown);
        EXPECT_GE(arrivingText.left(), 0);
        EXPECT_LE(arrivingText.right(), width);
        EXPECT_TRUE(arriving->property("truncated").toBool()) << "the one line is elided";
        syncer->setArriving(std::nullopt);

        syncer->setArrived({{longName, 2}, {unbroken, 1}});
        syncer->setRefusedFrom({unbroken});
        QQuickItem* text = item("arrivedText");
        QQuickItem* close = item("closeButton");
        ASSERT_NE(text, nullptr);
        ASSERT_NE(close, nullptr);
        // The layouts settle on the next frame.
        waitUntil([&] { return inRow(text, shown).bottom() <= shown->height(); }, std::chrono::seconds(2));
        // Measured only after the wait, since earlier geometry may be from before the text
        // wrapped. If the layout never settles, the check on the label's bottom fails.
        const QRectF label = inRow(text, shown);
        const QRectF button = inRow(close, shown);
        EXPECT_GE(label.left(), 0);
        EXPECT_LE(label.right(), button.left()) << "the text ends before the close button";
        EXPECT_GT(button.width(), 0);
        EXPECT_LE(button.right(), width) << "the close button lies inside the row";
        EXPECT_GE(text->property("lineCount").toInt(), 4) << "the long names wrap";
        // Half a pixel is allowed for fractions in the text's measured width.
        EXPECT_LE(text->property("contentWidth").toReal(), text->width() + 0.5) << "no line runs past the label";
        EXPECT_LE(label.bottom(), shown->height()) << "the row grows to hold every line";

        const QPointF centre = close->mapToScene(QPointF(close->width() / 2, close->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
        EXPECT_TRUE(syncer->arrived().isEmpty());
        // Closing must clear the refusals along with the counts, or the row would still have
        // something to show.
        EXPECT_TRUE(syncer->refusedFrom().isEmpty());
        EXPECT_FALSE(shown->isVisible());
        // The window goes first because it displays the model. The next show() replaces the model
        // before the window, so an old window would be left without one.
        window.reset();
        row.reset();
    }
}

}  // namespace
