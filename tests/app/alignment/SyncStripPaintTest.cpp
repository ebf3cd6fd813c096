// The sync strip painted into an image: play line, handles, waveform columns and beat ticks where
// and as they should be.

#include <chrono>
#include <cmath>
#include <future>
#include <memory>

#include <QImage>
#include <QPainter>
#include <QThreadPool>
#include <gtest/gtest.h>

#include "app/alignment/SyncStripPainter.h"
#include "app/shell/Theme.h"

using namespace harmolade;

namespace {

constexpr int kPaintedWidth = 600;
constexpr int kHeight = 150;  // waveform centred on y 89, reaching 57 points each way at full level

const QColor kWaveformColor(0x5B, 0xC0, 0x8A);

QImage painted(const SyncStrip& strip, int width = kPaintedWidth) {
    QImage image(width, kHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    SyncStripPainter().paint(painter, strip, QSizeF(width, kHeight), SyncStripColors::from(Theme::current(), kWaveformColor));
    return image;
}

// Whether a pixel shows `color` fully (within rounding).
::testing::AssertionResult shows(const QImage& image, int x, int y, const QColor& color) {
    const QColor seen = image.pixelColor(x, y);
    if (seen.alpha() >= 250 && std::abs(seen.red() - color.red()) <= 3 && std::abs(seen.green() - color.green()) <= 3 &&
        std::abs(seen.blue() - color.blue()) <= 3)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is " << seen.name(QColor::HexArgb).toStdString()
                                         << ", not " << color.name().toStdString();
}

int alphaAt(const QImage& image, int x, int y) { return image.pixelColor(x, y).alpha(); }

// A 20 s waveform at level 0.5 everywhere except where a test sets otherwise.
std::shared_ptr<Waveform> halfLevel() {
    auto waveform = std::make_shared<Waveform>();
    waveform->levels.assign(2000, 0.5F);
    return waveform;
}

}  // namespace

TEST(SyncStripPaint, DrawsPlayLineHandlesAndWaveformInTheirColours) {
    const Theme& theme = Theme::current();
    SyncStrip strip;
    strip.waveform = halfLevel();
    strip.pointsPerSecond = 100;
    strip.clockTime = 10;
    strip.playingChanged(true, kPaintedWidth);  // following: the play line a third of the way across, at x 200
    strip.handles = {Handle{11.0, 3, true}, Handle{12.0, 4, false}, Handle{12.5, 5, false}};  // x 300, 400, 450
    strip.selected = 12.0;

    const QImage image = painted(strip);
    for (const int y : {1, 10, 20, 140}) {
        const QColor seen = image.pixelColor(200, y);
        EXPECT_GE(seen.alpha(), 180) << y;
        EXPECT_LE(std::abs(seen.red() - theme.ink.red()) + std::abs(seen.blue() - theme.ink.blue()), 6) << y;
    }
    EXPECT_EQ(alphaAt(image, 203, 10), 0) << "1.5 points wide";

    // The pinned handle: 2 points in mark from y 28 down; the selected one in accent.
    for (const int y : {30, 89, 149}) {
        EXPECT_TRUE(shows(image, 299, y, theme.mark));
        EXPECT_TRUE(shows(image, 300, y, theme.mark));
        EXPECT_TRUE(shows(image, 399, y, theme.accent));
        EXPECT_TRUE(shows(image, 400, y, theme.accent));
    }
    EXPECT_FALSE(shows(image, 301, 89, theme.mark));
    EXPECT_FALSE(shows(image, 298, 89, theme.mark));
    // The plain handle: 1 point of faint ink.
    EXPECT_LT(image.pixelColor(450, 140).alpha(), 200);

    // Waveform columns: level 0.5 reaches 28.5 points each side of y 89 (60.5 to 117.5), at 80 %.
    EXPECT_NEAR(alphaAt(image, 100, 62), 204, 2);
    EXPECT_NEAR(alphaAt(image, 100, 116), 204, 2);
    EXPECT_EQ(alphaAt(image, 100, 59), 0);
    EXPECT_EQ(alphaAt(image, 100, 118), 0);
    EXPECT_NEAR(alphaAt(image, 100, 60), 102, 3) << "half a pixel";
    EXPECT_NEAR(image.pixelColor(100, 89).green(), kWaveformColor.green(), 2);
}

TEST(SyncStripPaint, QuietColumnsAndCloseBeatsDrawNothing) {
    SyncStrip strip;
    auto waveform = halfLevel();
    for (std::size_t k = 0; k < 100; ++k) waveform->levels[k] = 0.01F;             // x 0 … 99 at 100 pt/s
    for (std::size_t k = 100; k < 200; ++k) waveform->levels[k] = 0.0101F;         // x 100 … 199
    for (std::size_t k = 200; k < 300; ++k) waveform->levels[k] = 0.0F;            // x 200 … 299
    strip.waveform = waveform;
    strip.pointsPerSecond = 100;
    strip.clockTime = -5;  // the play line out of sight
    for (int b = 0; b < 250; ++b) strip.beats.push_back(0.08 * b);
    const QImage image = painted(strip);
    EXPECT_EQ(alphaAt(image, 50, 88) + alphaAt(image, 50, 89), 0) << "exactly 0.01 draws nothing";
    EXPECT_GT(alphaAt(image, 150, 88) + alphaAt(image, 150, 89), 0) << "just above it does";
    EXPECT_EQ(alphaAt(image, 250, 89), 0);

    // Beats 0.08 s apart: 9.6 points at 120 pt/s draw no tick at all; 10.4 points at 130 pt/s draw all.
    const auto ticksAt = [&](double pps) {
        strip.pointsPerSecond = pps;
        strip.viewStart = 0;
        const QImage ticks = painted(strip, 1200);
        int drawn = 0;
        for (int b = 1; b < 120; ++b) {
            const int x = static_cast<int>(std::lround(0.08 * b * pps));
            if (x >= 1199) break;
            drawn += alphaAt(ticks, x, 30) > 0 && alphaAt(ticks, x, kHeight - 2) > 0;
        }
        return drawn;
    };
    EXPECT_EQ(ticksAt(120), 0);
    EXPECT_EQ(ticksAt(130), 115) << "every beat in view";
}

TEST(SyncStripPaint, ADraggedHandleIsDrawnWhereItIsDragged) {
    const Theme& theme = Theme::current();
    SyncStrip strip;
    strip.waveform = halfLevel();
    strip.pointsPerSecond = 100;
    strip.clockTime = -5;
    strip.altHeld = [] { return true; };
    // Handle 0 at x 500, dragged to x 250 (2.5 s) with Alt held.
    strip.viewStart = 0;
    strip.handles = {Handle{5.0, 0, false}, Handle{30.0, 1, false}};
    strip.dragChanged(SyncStrip::Drag{{500, 10}, {500, 10}}, 0, kPaintedWidth);
    strip.dragChanged(SyncStrip::Drag{{500, 10}, {250, 10}}, 0, kPaintedWidth);
    ASSERT_EQ(strip.dragTime(), 2.5);
    const QImage image = painted(strip);
    EXPECT_TRUE(shows(image, 249, 100, theme.accent));
    EXPECT_TRUE(shows(image, 250, 100, theme.accent));
    EXPECT_FALSE(shows(image, 500, 100, theme.accent)) << "not at its mapped time";
}

// Qt's raster engine splits large fills across the global thread pool and waits for the pieces. The
// strip paints while long jobs (a waveform load, the sync-point fill) may hold every thread of that
// pool, so none of its fills may be large enough to be split.
TEST(SyncStripPaint, NeverWaitsForTheThreadPool) {
    SyncStrip strip;
    auto waveform = std::make_shared<Waveform>();
    for (int k = 0; k < 60000; ++k) waveform->levels.push_back(0.5F + 0.5F * std::sin(static_cast<float>(k) * 0.37F));
    waveform->attacks = {12.0};
    strip.waveform = waveform;
    for (int b = 0; b < 100; ++b) {
        strip.handles.push_back(Handle{0.5 * b, b, b % 7 == 0});
        for (int beat = 0; beat < 4; ++beat) strip.beats.push_back(0.5 * b + 0.125 * beat);
    }
    strip.handles.push_back(Handle{50.2, std::nullopt, true});
    strip.selected = 2.0;
    strip.pointsPerSecond = 60;
    strip.clockTime = 10;
    strip.dragChanged(SyncStrip::Drag{{180, 10}, {180, 10}}, 0, 1400);
    strip.dragChanged(SyncStrip::Drag{{180, 10}, {240, 10}}, 0, 1400);
    ASSERT_TRUE(strip.dragTime());

    QThreadPool& pool = *QThreadPool::globalInstance();
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    for (int i = 0; i < pool.maxThreadCount(); ++i) pool.start([released] { released.wait(); });
    auto painted = std::async(std::launch::async, [&] {
        for (const int scale : {1, 2}) {
            QImage image(1400 * scale, 300 * scale, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(scale);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            SyncStripPainter().paint(painter, strip, QSizeF(1400, 300),
                                     SyncStripColors::from(Theme::current(), kWaveformColor));
        }
    });
    // Generous: the paint takes milliseconds; waiting for the pool would take until the release.
    const bool done = painted.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    release.set_value();
    painted.wait();
    pool.waitForDone();
    EXPECT_TRUE(done) << "the paint waited for the busy thread pool";
}
