// The sync editor's panel on a real X display over the rendered song, as the song screen shows it: the
// whole recording's waveform, the tab's bars and beats, bar 9 pinned and selected, bar 15 pinned. The
// picture goes to the screenshot folder.

#include <algorithm>
#include <memory>
#include <vector>

#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/alignment/SyncEditor.h"
#include "app/alignment/SyncStripItem.h"
#include "app/shell/Theme.h"
#include "core/audio/StemFile.h"
#include "tests/app/alignment/SyncEditorFixture.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/RenderedSong.h"
#include "tests/support/Screenshots.h"

using namespace harmolade;
using namespace harmolade::test;

namespace {

// The stems summed into one stereo recording, as the song was imported.
void writeMix(const std::vector<std::filesystem::path>& stems, const std::filesystem::path& mix) {
    std::vector<StemFileReader> readers;
    for (const auto& stem : stems) {
        auto reader = StemFileReader::open(stem);
        ASSERT_TRUE(reader.ok()) << reader.error().message;
        readers.push_back(std::move(*reader));
    }
    auto writer = StemFileWriter::create(mix, StemFormat{readers.front().format().sampleRate, 2});
    ASSERT_TRUE(writer.ok()) << writer.error().message;
    constexpr std::int64_t kBlock = 65536;
    std::vector<float> sum, part;
    for (bool more = true; more;) {
        sum.assign(2 * kBlock, 0.0F);
        std::int64_t longest = 0;
        for (auto& reader : readers) {
            const int channels = reader.format().channels;
            part.resize(static_cast<std::size_t>(kBlock * channels));
            auto read = reader.readInterleaved(part.data(), kBlock);
            ASSERT_TRUE(read.ok());
            for (std::int64_t i = 0; i < *read; ++i)
                for (int c = 0; c < 2; ++c)
                    sum[static_cast<std::size_t>(2 * i + c)] += part[static_cast<std::size_t>(i * channels + std::min(c, channels - 1))];
            longest = std::max(longest, *read);
        }
        more = longest > 0;
        if (more) {
            ASSERT_TRUE(writer->appendInterleaved(std::span<const float>(sum.data(), 2 * longest)).ok());
        }
    }
    ASSERT_TRUE(writer->finish().ok());
}

using SyncEditorScreenshot = SyncEditorFixture;

}  // namespace

TEST_F(SyncEditorScreenshot, OverTheRenderedSongWithASelectedPinnedBar) {
    ASSERT_TRUE(onXDisplay()) << "run through run_under_xvfb.sh";
    if (!canRenderSongs()) HARMOLADE_SKIP_WITHOUT_TOOL("fluidsynth or timgm6mb-soundfont is not installed");
    const auto& song = renderedSong();
    std::vector<std::filesystem::path> stems;
    for (const auto& [name, path] : song.stems) stems.push_back(path);
    writeMix(stems, folder / "song.caf");
    auto loaded = player->load({{"original", folder / "song.caf"}});
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;

    // Bar b starts at tab 2b s and sounds at lead + 2b s; bars 9 and 15 are pinned there.
    const double lead = song.options.lead;
    setMap({SyncPoint::make(lead + 16, 16, 8), SyncPoint::make(lead + 28, 28, 14)}, -lead);
    player->seek(lead + 13);
    editor = std::make_unique<SyncEditor>(host.inputs(player.player.get(), song.stems, folder / "song.caf"));

    // In a window of the application's palette, as the song screen's menus get it.
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.rootContext()->setContextProperty(QStringLiteral("syncEditor"), editor.get());
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import Harmolade.Alignment
import Harmolade.Shell
ThemedWindow {
    width: 900; height: 360
    SyncEditorView { objectName: "panel"; anchors.fill: parent; editor: syncEditor }
}
)", QUrl(QStringLiteral("qrc:/tests/SyncEditorScreenshot.qml")));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    ASSERT_NE(window, nullptr) << component.errorString().toStdString();
    QQuickWindow& view = *window;
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_EQ(page->questions.size(), 2u);
    page->answer(pageBars(40));
    QStringList beats;
    for (double beat : song.beats) beats << QString::number(beat);
    page->answer(QLatin1Char('[') + beats.join(QLatin1Char(',')) + QLatin1Char(']'));
    ASSERT_TRUE(waitUntil([&] { return editor->hasWaveform(); }, std::chrono::seconds(20)));
    editor->select(Handle{16, 8, true});
    ASSERT_EQ(editor->handleTitle(), "Bar 9");

    const auto file = saveScreenshot(view, QStringLiteral("sync-editor"));
    ASSERT_FALSE(file.empty());
    const QImage picture(QString::fromStdString(file.string()));
    ASSERT_FALSE(picture.isNull());
    const double scale = picture.width() / 900.0;
    const auto pixel = [&](QPointF point) {
        return picture.pixelColor(static_cast<int>(point.x() * scale), static_cast<int>(point.y() * scale));
    };
    const Theme& theme = Theme::current();
    EXPECT_EQ(pixel({4, 200}).name(), theme.surface.name()) << "the panel's ground";
    const auto* strip = view.findChild<SyncStripItem*>(QStringLiteral("strip"));
    ASSERT_NE(strip, nullptr);
    // The selected bar's line, 2 points wide, low in the strip where no waveform is drawn over it.
    const double x = (lead + 16 - strip->viewStart()) * strip->pointsPerSecond();
    EXPECT_EQ(pixel(strip->mapToScene(QPointF(x - 0.5, 146))).name(), theme.accent.name()) << "the selected bar 9";

    // The More menu open over the panel.
    auto* more = view.findChild<QQuickItem*>(QStringLiteral("moreButton"));
    ASSERT_NE(more, nullptr);
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier,
                      more->mapToScene(QPointF(more->width() / 2, more->height() / 2)).toPoint());
    QTest::qWait(300);  // the menu's opening transition
    EXPECT_FALSE(saveScreenshot(view, QStringLiteral("sync-editor-more")).empty());
}
