// The chord grid and the chord lane while a song plays, on a real X display, as the song screen would
// show them. The pictures go to the screenshot folder.

#include <memory>

#include <QImage>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/playback/PlaybackClock.h"
#include "app/shell/Theme.h"
#include "app/words/ChordChartMetaType.h"
#include "tests/app/words/ChartBuilder.h"
#include "tests/support/QmlTestWindows.h"
#include "tests/support/Screenshots.h"

using namespace harmolade;
using harmolade::test::chartOf;
using harmolade::test::pixelsOf;

namespace {

// A song at 100 bpm: a bar of no chord, then verses of Am – F – C – G/B with a G7sus4 turnaround, a
// 2/4 bar, and a bridge with one chord a beat.
ChordChart song() {
    std::vector<std::vector<std::string>> bars = {{"N", "N", "N", "N"}};
    for (int verse = 0; verse < 3; ++verse) {
        bars.push_back({"A:min", "A:min", "A:min", "A:min"});
        bars.push_back({"F:maj7", "F:maj7", "F:maj7", "F:maj7"});
        bars.push_back({"C:maj", "C:maj", "G:maj/3", "G:maj/3"});
        bars.push_back({"G:sus4(b7)", "G:sus4(b7)", "G:maj", "G:maj"});
    }
    bars.push_back({"G:maj", "G:maj"});
    bars.push_back({"D:min7", "E:min7", "F:maj", "G:maj"});
    bars.push_back({"A:min", "A:min", "C:maj/5", "C:maj/5"});
    bars.push_back({"F:maj", "F:maj", "F:maj", "F:maj"});
    bars.push_back({"F:maj", "F:maj", "E:7", "E:7"});
    for (int verse = 0; verse < 3; ++verse) {
        bars.push_back({"A:min", "A:min", "A:min", "A:min"});
        bars.push_back({"F:maj7", "F:maj7", "F:maj7", "F:maj7"});
        bars.push_back({"C:maj", "C:maj", "G:maj/3", "G:maj/3"});
        bars.push_back({"G:sus4(b7)", "G:sus4(b7)", "G:maj", "G:maj"});
    }
    return chartOf(bars, 0.6, 0.6);
}

std::unique_ptr<QQuickWindow> showView(QQmlEngine& engine, const char* qml) {
    return test::createQmlWindow(engine, qml, QUrl(QStringLiteral("qrc:/tests/ChordViewsScreenshot.qml")));
}

}  // namespace

TEST(ChordViewsScreenshot, GridAndLaneWhilePlaying) {
    ASSERT_TRUE(test::onXDisplay()) << "run through run_under_xvfb.sh";
    const ChordChart chart = song();
    PlaybackClock clock;
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));

    // Verse two, bar 7 (G/B on its third beat), playing.
    clock.setTime(chart.beats[4 * 7 + 2].time + 0.1);
    std::unique_ptr<QQuickWindow> grid = showView(engine, R"(
import QtQuick
import Harmolade.Words
Window {
    width: 900; height: 420
    ChordGridView { objectName: "view"; anchors.fill: parent; isPlaying: true; simple: false }
}
)");
    ASSERT_NE(grid, nullptr);
    QObject* gridView = grid->findChild<QObject*>(QStringLiteral("view"));
    gridView->setProperty("chart", QVariant::fromValue(chart));
    gridView->setProperty("clock", QVariant::fromValue(&clock));
    const auto gridFile = test::saveScreenshot(*grid, QStringLiteral("chord-grid"));
    ASSERT_FALSE(gridFile.empty());
    const QImage gridPicture(QString::fromStdString(gridFile.string()));
    EXPECT_GT(pixelsOf(gridPicture, Theme::current().mark), 500) << "the current beat's mark";
    EXPECT_GT(pixelsOf(gridPicture, Theme::current().raised), 1000) << "the lit bar";
    grid.reset();

    // The bridge's chord-a-beat bar coming in, a second before it.
    clock.setTime(chart.beats[4 * 13 + 2].time - 1.0);
    std::unique_ptr<QQuickWindow> lane = showView(engine, R"(
import QtQuick
import Harmolade.Words
Window {
    width: 900; height: 50
    ChordLaneView { objectName: "view"; anchors.fill: parent; simple: false }
}
)");
    ASSERT_NE(lane, nullptr);
    QObject* laneView = lane->findChild<QObject*>(QStringLiteral("view"));
    laneView->setProperty("chart", QVariant::fromValue(chart));
    laneView->setProperty("clock", QVariant::fromValue(&clock));
    const auto laneFile = test::saveScreenshot(*lane, QStringLiteral("chord-lane"));
    ASSERT_FALSE(laneFile.empty());
    const QImage lanePicture(QString::fromStdString(laneFile.string()));
    EXPECT_GT(pixelsOf(lanePicture, Theme::current().surface), 10000) << "the lane's ground";
}
