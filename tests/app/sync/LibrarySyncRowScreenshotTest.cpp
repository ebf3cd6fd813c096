// Pictures of the arrival banner on Xvfb, for the closing notes: a song arriving from a Mac, then the
// counts from two devices; and long device names with a refused song at the sidebar's narrowest.

#include <chrono>
#include <memory>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/sync/LibrarySyncRowModel.h"
#include "tests/app/sync/LibrarySyncTestScene.h"
#include "tests/support/Screenshots.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;

namespace {

// Draws the arrival banner in a real window and saves pictures of it to be looked at; no check
// examines the pixels. Each test puts a LibrarySyncRowModel over the scene's sync, loads a small
// QML window from a string, sets the sync's state directly and lets events run before it saves. An
// X display is needed, and the tests stop at once without one.
class LibrarySyncRowScreenshots : public LibrarySyncScene {};

TEST_F(LibrarySyncRowScreenshots, ArrivingThenArrived) {
    ASSERT_TRUE(onXDisplay()) << "run through run_under_xvfb.sh";
    LibrarySync& syncing = sync();
    LibrarySyncRowModel row(syncing);
    QQmlEngine engine;
    // The Harmolade modules are imported from the resources built into the program, and the engine
    // finds them there only through this path.
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Harmolade.Shell\nimport Harmolade.Sync\n"
                      "ThemedWindow { id: shown; width: 320; height: 90; color: Theme.ground; property var rowModel\n"
                      "  LibrarySyncRow { width: 320; model: shown.rowModel } }",
                      QUrl(QStringLiteral("qrc:/library-sync-row-screenshot.qml")));
    // The model is passed as an initial property so it is in place when the row's binding is first
    // evaluated. The window is declared after the model and the engine, so it is destroyed before
    // them.
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(
        component.createWithInitialProperties({{"rowModel", QVariant::fromValue(static_cast<QObject*>(&row))}})));
    ASSERT_NE(window, nullptr) << component.errorString().toStdString();

    // The counts are set before the arriving song, so clearing the song later is enough to bring
    // them up for the second picture.
    syncing.setArrived({{"Mac", 3}, {"iPhone", 1}});
    syncing.setArriving(LibrarySync::Arriving{"Mac", "So What (Live at the Plugged Nickel)", 0.62});
    window->show();
    spinEvents(300ms);
    EXPECT_FALSE(saveScreenshot(*window, QStringLiteral("library-sync-row-arriving")).empty());

    syncing.setArriving(std::nullopt);
    spinEvents(300ms);
    EXPECT_FALSE(saveScreenshot(*window, QStringLiteral("library-sync-row-arrived")).empty());
}

TEST_F(LibrarySyncRowScreenshots, LongDeviceNamesAtTheNarrowestSidebar) {
    ASSERT_TRUE(onXDisplay()) << "run through run_under_xvfb.sh";
    LibrarySync& syncing = sync();
    LibrarySyncRowModel row(syncing);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Harmolade.Shell\nimport Harmolade.Sync\n"
                      "ThemedWindow { id: shown; width: 280; height: 160; color: Theme.ground; property var rowModel\n"
                      "  LibrarySyncRow { width: 280; model: shown.rowModel } }",
                      QUrl(QStringLiteral("qrc:/library-sync-row-narrow-screenshot.qml")));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(
        component.createWithInitialProperties({{"rowModel", QVariant::fromValue(static_cast<QObject*>(&row))}})));
    ASSERT_NE(window, nullptr) << component.errorString().toStdString();

    // One name can wrap at its spaces, the other has none and shows how the row copes with an
    // unbroken word.
    syncing.setArrived({{"Kitchen Workstation", 1}, {"KitchenWorkstationByTheWindowUpstairs", 2}});
    // The refused song comes from a device that also has an arrival, so both messages stand in one
    // picture.
    syncing.setRefusedFrom({"Kitchen Workstation"});
    window->show();
    spinEvents(300ms);
    EXPECT_FALSE(saveScreenshot(*window, QStringLiteral("library-sync-row-long-names")).empty());
}

}  // namespace
