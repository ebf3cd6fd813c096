// The lane's strip painted into an image, and chord names measured and drawn.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QThreadPool>
#include <gtest/gtest.h>

#include "app/shell/Theme.h"
#include "app/words/ChordLaneModel.h"
#include "app/words/ChordLanePainter.h"
#include "tests/app/words/ChartBuilder.h"

using namespace harmolade;
using harmolade::test::chartOf;

namespace {

QImage paintedStrip(ChordLaneModel& lane, int width, int height, qreal ratio = 1) {
    QImage image(static_cast<int>(width * ratio), static_cast<int>(height * ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const auto operations = lane.operations(width, height);
    paintChordLane(painter, operations, [&](int beat) { return lane.nameText(beat); }, lane.nameFonts(),
                   ChordLaneColors::from(Theme::current()));
    return image;
}

// How many pixels of the column range [x0, x1) × [y0, y1) show `color` (alpha ignored).
int pixelsOf(const QImage& image, const QColor& color, int x0, int x1, int y0, int y1) {
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const QColor seen = image.pixelColor(x, y);
            if (seen.alpha() > 200 && std::abs(seen.red() - color.red()) <= 3 &&
                std::abs(seen.green() - color.green()) <= 3 && std::abs(seen.blue() - color.blue()) <= 3)
                ++count;
        }
    return count;
}

}  // namespace

TEST(ChordNameText, RunsAndTheirWidth) {
    const ChordNameText name = ChordNameText::of(test::chord("A:min7/b7"), Key(), false);
    EXPECT_EQ(name.root, QStringLiteral("Am"));
    EXPECT_EQ(name.suffix, QStringLiteral("7"));
    EXPECT_EQ(name.bass, QStringLiteral("G"));
    EXPECT_EQ(name.fullName(), QStringLiteral("Am7/G"));
    EXPECT_EQ(ChordNameText::of(test::chord("A:min7/b7"), Key(), true).fullName(), QStringLiteral("Am"));
    EXPECT_EQ(ChordNameText::of(ChordLabel::noChord(), Key(), false).fullName(), QStringLiteral("N.C."));

    // Measured in semibold whatever the drawn weight: root and "/G" at the size, the suffix at 0.62 of it.
    QFont big;
    big.setPixelSize(20);
    big.setWeight(QFont::DemiBold);
    QFont small = big;
    small.setPixelSize(12);  // 0.62 × 20 = 12.4
    const double expected = QFontMetricsF(big).horizontalAdvance(QStringLiteral("Am")) +
                            QFontMetricsF(small).horizontalAdvance(QStringLiteral("7")) +
                            QFontMetricsF(big).horizontalAdvance(QStringLiteral("/G"));
    EXPECT_DOUBLE_EQ(ChordNameMeasure(20, Key(), false)(test::chord("A:min7/b7")), expected);
    EXPECT_DOUBLE_EQ(ChordNameFonts(20, QFont::DemiBold).width(ChordNameText{QStringLiteral("C"), {}, {}}),
                     QFontMetricsF(big).horizontalAdvance(QStringLiteral("C")));
    EXPECT_EQ(ChordNameText::pixelSize(0), 1);
    EXPECT_EQ(ChordNameText::pixelSize(std::nan("")), 1);
    EXPECT_EQ(ChordNameText::pixelSize(1e12), 4096);
}

TEST(ChordLanePaint, NamesDotsAndBarLinesWhereTheOperationsPutThem) {
    PlaybackClock clock;
    ChordLaneModel lane;
    // Beat 1 is "N.C." (muted), beat 3 G (ink); beat 4 starts a bar; beats 5 … 7 are dots.
    lane.setChart(chartOf({{"C:maj", "N", "N", "G:maj"}, {"G:maj", "G:maj", "G:maj", "G:maj"}}));
    lane.setClock(&clock);
    clock.setTime(1.0);  // p = 0
    const QImage image = paintedStrip(lane, 300, 50);
    const Theme& theme = Theme::current();
    const auto operations = lane.operations(300, 50);
    ASSERT_GE(operations.size(), 4u);
    const auto& noChord = operations[0];
    ASSERT_EQ(noChord.kind, ChordLaneLayout::Operation::Kind::name);
    ASSERT_TRUE(noChord.muted);
    const int nx = static_cast<int>(noChord.x);
    EXPECT_GT(pixelsOf(image, theme.muted, nx, nx + static_cast<int>(noChord.width), 10, 40), 10) << "N.C. in muted";
    EXPECT_EQ(pixelsOf(image, theme.ink, nx, nx + static_cast<int>(noChord.width), 0, 50), 0);

    const double x3 = ChordLaneLayout::beatX(3, {0, 300, 50, lane.beatSpacing(), 50, 3});
    EXPECT_GT(pixelsOf(image, theme.ink, static_cast<int>(x3), static_cast<int>(x3) + 14, 10, 40), 10) << "G in ink";

    // The dot of beat 6 and the empty space between dots.
    const double x6 = ChordLaneLayout::beatX(6, {0, 300, 50, lane.beatSpacing(), 50, 3});
    EXPECT_GT(image.pixelColor(static_cast<int>(x6), 25).alpha(), 100);
    EXPECT_EQ(image.pixelColor(static_cast<int>(x6) + 10, 25).alpha(), 0);
}

TEST(ChordLanePaint, ATallBarLineDrawnInBandsReadsAsOneColour) {
    PlaybackClock clock;
    ChordLaneModel lane;
    lane.setChart(chartOf({{"C:maj", "C:maj"}, {"G:maj", "G:maj"}}));  // a name, not a dot, after the line
    lane.setClock(&clock);
    lane.setTextScale(4);  // a bar line 96 points high
    clock.setTime(1.1);
    const auto operations = lane.operations(600, lane.laneHeight());
    const auto line = std::find_if(operations.begin(), operations.end(), [](const auto& op) {
        return op.kind == ChordLaneLayout::Operation::Kind::barLine;
    });
    ASSERT_NE(line, operations.end());
    for (const qreal ratio : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(ratio);
        const QImage image = paintedStrip(lane, 600, static_cast<int>(lane.laneHeight()), ratio);
        const int column = static_cast<int>(std::floor((line->x + 0.5) * ratio));
        const int top = static_cast<int>(std::ceil(line->y * ratio));
        const int bottom = static_cast<int>(std::floor((line->y + line->height) * ratio));
        ASSERT_GE(bottom - top, 90) << "several bands";
        const QRgb first = image.pixel(column, top);
        EXPECT_GT(qAlpha(first), 0);
        for (int y = top; y < bottom; ++y) ASSERT_EQ(image.pixel(column, y), first) << "row " << y;
    }
}

// Qt's raster engine hands large fills to the global thread pool and waits for them; while long jobs
// hold every thread of that pool such a paint would stall. Nothing the strip fills may be that large,
// at any text scale or device pixel ratio.
TEST(ChordLanePaint, NeverWaitsForTheThreadPool) {
    std::vector<std::vector<std::string>> spec(40, {"C:maj7/3", "A:min7", "N", "G:sus4(b7)"});
    PlaybackClock clock;
    ChordLaneModel lane;
    lane.setChart(chartOf(spec, 0.0));
    lane.setClock(&clock);
    clock.setTime(10.3);

    QThreadPool& pool = *QThreadPool::globalInstance();
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    for (int i = 0; i < pool.maxThreadCount(); ++i) pool.start([released] { released.wait(); });
    auto painted = std::async(std::launch::async, [&] {
        for (const double scale : {1.0, 2.0, 8.0})
            for (const qreal ratio : {1.0, 2.0}) {
                lane.setTextScale(scale);
                (void)paintedStrip(lane, 1200, static_cast<int>(lane.laneHeight()), ratio);
            }
    });
    const bool done = painted.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    release.set_value();
    painted.wait();
    pool.waitForDone();
    EXPECT_TRUE(done) << "the paint waited for the busy thread pool";
}
