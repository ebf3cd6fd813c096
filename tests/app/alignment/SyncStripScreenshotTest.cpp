// The sync strip over the rendered song on a real X display, as the sync editor would show it: the
// merged waveform of all stems, the tab's beats and bar handles, one bar pinned, one selected and one
// being dragged, and the play position. The picture goes to the screenshot folder.

#include <cmath>
#include <memory>

#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/alignment/SyncStripItem.h"
#include "app/shell/Theme.h"
#include "tests/app/alignment/FakeSyncEditor.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/RenderedSong.h"
#include "tests/support/Screenshots.h"

using namespace harmolade;

TEST(SyncStripScreenshot, OverTheRenderedSong) {
    ASSERT_TRUE(test::onXDisplay()) << "run through run_under_xvfb.sh";
    if (!test::canRenderSongs()) HARMOLADE_SKIP_WITHOUT_TOOL("fluidsynth or timgm6mb-soundfont is not installed");
    const auto& song = test::renderedSong();
    std::vector<std::filesystem::path> stems;
    for (const auto& [name, path] : song.stems) stems.push_back(path);
    const auto waveform = Waveform::load(stems);
    ASSERT_TRUE(waveform);

    // Bar b starts at tab 2b s, heard at 5.37 + 2b s. Bar 8 is pinned there; bar 10 is selected.
    const double lead = song.options.lead;
    test::FakeSyncEditor editor;
    editor.waveform = std::make_shared<const Waveform>(*waveform);
    editor.map = TabTimeMap({SyncPoint::make(lead + 16, 16)}, -lead);
    for (int bar = 0; bar < 40; ++bar) editor.handles.append(Handle{2.0 * bar, bar, bar == 8});
    editor.beats = QList<double>(song.beats.begin(), song.beats.end());
    editor.selected = 20.0;
    editor.viewStart = lead + 12 - 1;  // a second before bar 6
    editor.pointsPerSecond = 60;
    PlaybackClock clock;
    clock.setTime(lead + 14.6);
    editor.clock = &clock;

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.rootContext()->setContextProperty(QStringLiteral("editor"), &editor);
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import Harmolade.Alignment
import Harmolade.Shell
Window {
    width: 900; height: 170
    color: Theme.ground
    SyncStrip {
        objectName: "strip"
        x: 0; y: 10; width: 900; height: 150
        color: Theme.stemColor("guitar")
        waveform: editor.waveform
        map: editor.map
        handles: editor.handles
        beats: editor.beats
        selected: editor.selected
        clock: editor.clock
        viewStart: editor.viewStart
        pointsPerSecond: editor.pointsPerSecond
    }
}
)", QUrl(QStringLiteral("qrc:/tests/SyncStripScreenshot.qml")));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    ASSERT_NE(window, nullptr) << component.errorString().toStdString();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    // Bar 12 (x 780) held and dragged half a second earlier, still held for the picture.
    const auto* strip = window->findChild<SyncStripItem*>(QStringLiteral("strip"));
    ASSERT_NE(strip, nullptr);
    QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(780, 10 + 12));
    QTest::mouseMove(window.get(), QPoint(765, 10 + 14));
    QTest::mouseMove(window.get(), QPoint(750, 10 + 16));
    ASSERT_TRUE(strip->strip().dragTime());

    const auto file = test::saveScreenshot(*window, QStringLiteral("sync-strip"));
    ASSERT_FALSE(file.empty());
    const QImage picture(QString::fromStdString(file.string()));
    ASSERT_FALSE(picture.isNull());
    const double scale = picture.width() / 900.0;
    const auto pixel = [&](double x, double y) {
        return picture.pixelColor(static_cast<int>(x * scale), static_cast<int>((10 + y) * scale));
    };
    const Theme& theme = Theme::current();
    EXPECT_EQ(pixel(300 - 0.5, 140).name(), theme.mark.name()) << "the pinned bar 8";
    EXPECT_EQ(pixel(540 - 0.5, 140).name(), theme.accent.name()) << "the selected bar 10";
    const double dragged = (*strip->strip().dragTime() - editor.viewStart) * 60;
    // Its 2-point line covers one whole pixel column wherever it falls.
    EXPECT_EQ(pixel(std::ceil(dragged - 1) + 0.5, 140).name(), theme.accent.name()) << "the dragged bar 12";
    QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(750, 10 + 16));
}
