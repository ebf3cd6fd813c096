#include "app/alignment/SyncStripPainter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include "app/shell/Theme.h"

namespace harmolade {

namespace {

constexpr double kWaveformInset = 4;   // points kept free above and below the loudest level
constexpr float kWaveformOpacity = 0.8F;
constexpr double kTickLength = 6;
constexpr double kTickMargin = 2;      // points outside the width where a beat still gets ticks
constexpr double kMinTickSpacing = 10;  // beats closer than this get no ticks at all
constexpr float kTickOpacity = 0.35F;
constexpr double kHandleMargin = 30;   // points outside the width where a handle is still drawn
constexpr float kPlainHandleOpacity = 0.45F;
constexpr double kTagTop = 3;
constexpr double kTagHeight = 22;
constexpr double kTagMinWidth = 18;
constexpr double kTagPadding = 10;
constexpr double kTagRadius = 6;
constexpr double kTagTextLimit = 60;
constexpr double kTimeLabelGap = 6;
constexpr double kPlayLineWidth = 1.5;

// Caption and caption2 text styles in pixels.
constexpr int kCaptionSize = 11;
constexpr int kCaption2Size = 10;

// Qt 6.4's raster engine cuts every fill of 96 spans or more (about 96 rows of a shape) into pieces
// for the global thread pool and waits for them: a costly handoff per fill on every paint, and a
// stalled paint for as long as long background jobs keep that pool busy. So the strip never fills
// more than this many device rows at once.
constexpr int kBandRows = 24;

QColor withOpacity(QColor color, float opacity) {
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

// The indices [first, last) of items whose x lies within (low, high). Items in ascending tab time
// have ascending x and are searched; otherwise every index is a candidate and the caller tests each.
template <class X>
std::pair<std::size_t, std::size_t> visible(std::size_t count, bool ascending, double low, double high, X&& x) {
    if (!ascending) return {0, count};
    const auto search = [&](auto&& before) {
        std::size_t from = 0, to = count;
        while (from < to) {
            const std::size_t middle = from + (to - from) / 2;
            if (before(x(middle))) from = middle + 1; else to = middle;
        }
        return from;
    };
    const std::size_t first = search([&](double at) { return at <= low; });
    const std::size_t last = search([&](double at) { return at < high; });
    return {first, std::max(first, last)};
}

// Calls fill(top, bottom) for the stretches of [top, bottom) that lie within one band of kBandRows
// device rows. Band edges fall on whole device rows, so antialiased pieces meet without a seam.
template <class Fill>
void inBands(const QTransform& device, double top, double bottom, Fill&& fill) {
    const double scale = device.m22();
    const double offset = device.dy();
    if (!(scale > 0) || device.type() > QTransform::TxScale) {
        fill(top, bottom);
        return;
    }
    for (double y = top; y < bottom;) {
        const double band = std::floor((y * scale + offset) / kBandRows) + 1;
        const double next = std::min(bottom, (band * kBandRows - offset) / scale);
        if (!(next > y)) break;  // beyond what doubles resolve
        fill(y, next);
        y = next;
    }
}

void fillInBands(QPainter& painter, const QRectF& area, const QColor& color) {
    inBands(painter.deviceTransform(), area.top(), area.bottom(), [&](double top, double bottom) {
        painter.fillRect(QRectF(area.left(), top, area.width(), bottom - top), color);
    });
}

// A tag: square on the left against its line, rounded on the right.
QPainterPath tagShape(const QRectF& r) {
    const double d = 2 * kTagRadius;
    QPainterPath path;
    path.moveTo(r.topLeft());
    path.lineTo(r.right() - kTagRadius, r.top());
    path.arcTo(r.right() - d, r.top(), d, d, 90, -90);
    path.lineTo(r.right(), r.bottom() - kTagRadius);
    path.arcTo(r.right() - d, r.bottom() - d, d, d, 0, -90);
    path.lineTo(r.bottomLeft());
    path.closeSubpath();
    return path;
}

}  // namespace

SyncStripColors SyncStripColors::from(const Theme& theme, const QColor& waveform) {
    return {waveform, theme.ink, theme.mark, theme.onMark, theme.accent, theme.raised};
}

std::optional<float> SyncStripPainter::columnLevel(std::span<const float> levels, double x, double start,
                                                   double pointsPerSecond) {
    const auto count = static_cast<double>(levels.size());
    const double from = std::max(0.0, std::trunc((x / pointsPerSecond + start) * Waveform::kLevelsPerSecond));
    const double to = std::min(count, std::trunc(((x + 1) / pointsPerSecond + start) * Waveform::kLevelsPerSecond) + 1);
    if (!(from < to)) return std::nullopt;
    return *std::max_element(levels.begin() + static_cast<std::ptrdiff_t>(from),
                             levels.begin() + static_cast<std::ptrdiff_t>(to));
}

QString SyncStripPainter::timeLabel(double seconds) {
    // Whole hundredths first, so 59.999 s reads 1:00.00 rather than 0:60.00.
    const long long hundredths = std::isfinite(seconds) ? std::llround(std::max(0.0, seconds) * 100) : 0;
    const long long minutes = hundredths / 6000;
    const long long rest = hundredths % 6000;
    return QString::asprintf("%lld:%02lld.%02lld", minutes, rest / 100, rest % 100);
}

std::optional<QString> SyncStripPainter::tagText(const Handle& handle, bool emphasised, int labelEvery) {
    if (!handle.bar) return QStringLiteral("•");
    if (emphasised || *handle.bar % labelEvery == 0) return QString::number(*handle.bar + 1);
    return std::nullopt;
}

void SyncStripPainter::paintWaveform(QPainter& painter, std::span<const float> levels, double start,
                                     double pointsPerSecond, const QRectF& area, const QColor& color) {
    const double centre = area.center().y();
    const double reach = area.height() / 2;
    const QTransform device = painter.deviceTransform();
    const double scale = device.m22();
    if (device.type() > QTransform::TxScale || !(scale > 0) || std::fabs(device.m11() - scale) > 1e-9) {
        // A rotated or stretched painter: plain fills, column by column.
        for (int x = 0; x < area.width(); ++x) {
            const auto level = columnLevel(levels, x, start, pointsPerSecond);
            if (level && *level > kSilentLevel)
                fillInBands(painter, QRectF(x, centre - reach * *level, 1, 2 * reach * *level), color);
        }
        return;
    }

    // The columns are written into an image at device resolution, with antialiased ends as a fill
    // would give them, and the image is drawn in bands.
    const int width = static_cast<int>(std::ceil(area.right() * scale));
    const int firstRow = static_cast<int>(std::floor(area.top() * scale));
    const int endRow = static_cast<int>(std::ceil(area.bottom() * scale));
    if (width < 1 || endRow <= firstRow) return;
    if (columnImage_.width() != width || columnImage_.height() < endRow)
        columnImage_ = QImage(width, endRow, QImage::Format_ARGB32_Premultiplied);
    columnImage_.setDevicePixelRatio(scale);
    const auto stride = static_cast<std::size_t>(columnImage_.bytesPerLine()) / sizeof(QRgb);
    auto* pixels = reinterpret_cast<QRgb*>(columnImage_.bits());
    std::fill(pixels + firstRow * stride, pixels + endRow * stride, QRgb{0});
    const double alpha = color.alphaF();
    const auto covered = [&](double coverage) {
        const double a = alpha * coverage;
        return qRgba(static_cast<int>(std::lround(color.redF() * a * 255)), static_cast<int>(std::lround(color.greenF() * a * 255)),
                     static_cast<int>(std::lround(color.blueF() * a * 255)), static_cast<int>(std::lround(a * 255)));
    };
    const QRgb full = covered(1);

    for (int x = 0; x < area.width(); ++x) {
        const auto level = columnLevel(levels, x, start, pointsPerSecond);
        if (!level || !(*level > kSilentLevel)) continue;
        const auto left = static_cast<int>(std::lround(x * scale));
        const int right = std::min(width, static_cast<int>(std::lround((x + 1) * scale)));
        const double top = std::max(area.top(), centre - reach * *level) * scale;
        const double bottom = std::min(area.bottom(), centre + reach * *level) * scale;
        for (auto row = static_cast<int>(std::floor(top)); row < std::min(endRow, static_cast<int>(std::ceil(bottom))); ++row) {
            const double coverage = std::min(row + 1.0, bottom) - std::max(static_cast<double>(row), top);
            const QRgb pixel = coverage >= 1 ? full : covered(coverage);
            std::fill(pixels + row * stride + left, pixels + row * stride + right, pixel);
        }
    }
    for (int row = firstRow; row < endRow; row += kBandRows) {
        const int rows = std::min(kBandRows, endRow - row);
        painter.drawImage(QPointF(0, row / scale), columnImage_, QRectF(0, row, width, rows));
    }
}

void SyncStripPainter::paint(QPainter& painter, const SyncStrip& strip, QSizeF size, const SyncStripColors& colors) {
    const double w = size.width();
    const double h = size.height();
    const double pps = strip.pointsPerSecond;
    if (!(pps > 0) || !(h > 0)) return;
    const double start = strip.shownStart(w);
    const auto xOf = [&](double t) { return (t - start) * pps; };
    const double band = SyncStrip::kTagBand;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    // 1. The waveform: one column per point, as loud as the loudest level it covers.
    const double reach = (h - band) / 2 - kWaveformInset;
    if (w > 0 && strip.waveform && reach > 0)
        paintWaveform(painter, strip.waveform->levels, start, pps, QRectF(0, band + kWaveformInset, w, 2 * reach),
                      withOpacity(colors.waveform, kWaveformOpacity));

    // 2. Beat ticks, unless beats are too close to tell apart.
    const auto& beats = strip.beats;
    if (beats.size() >= 2 &&
        std::fabs(strip.map.audioTime(beats[1]) - strip.map.audioTime(beats[0])) * pps > kMinTickSpacing) {
        const QColor tick = withOpacity(colors.ink, kTickOpacity);
        const auto beatX = [&](std::size_t i) { return xOf(strip.map.audioTime(beats[i])); };
        const auto [first, last] = visible(beats.size(), std::is_sorted(beats.begin(), beats.end()), -kTickMargin,
                                           w + kTickMargin, beatX);
        for (std::size_t i = first; i < last; ++i) {
            const double x = beatX(i);
            if (!(-kTickMargin < x && x < w + kTickMargin)) continue;
            // 1-point strokes with flat ends, filled as the rectangles they cover.
            fillInBands(painter, QRectF(x - 0.5, band, 1, kTickLength), tick);
            fillInBands(painter, QRectF(x - 0.5, h - kTickLength, 1, kTickLength), tick);
        }
    }

    // 3. Handles in their order; the dragged one is drawn where it is dragged, even far from its line.
    const auto& handles = strip.handles;
    const bool ascending = std::is_sorted(handles.begin(), handles.end(),
                                          [](const Handle& a, const Handle& b) { return a.tabTime < b.tabTime; });
    const auto mappedX = [&](std::size_t i) { return xOf(strip.map.audioTime(handles[i].tabTime)); };
    const auto [first, last] = visible(handles.size(), ascending, -kHandleMargin, w + kHandleMargin, mappedX);
    std::vector<std::size_t> order;
    std::size_t dragged = handles.size();
    if (strip.dragTime()) {
        for (std::size_t i = 0; i < handles.size() && dragged == handles.size(); ++i)
            if (strip.isDragged(handles[i])) dragged = i;
    }
    if (dragged < first) order.push_back(dragged);
    for (std::size_t i = first; i < last; ++i) order.push_back(i);
    if (dragged < handles.size() && dragged >= last) order.push_back(dragged);

    const int labelEvery = strip.labelEvery();
    QFont caption;
    caption.setPixelSize(kCaptionSize);
    QFont tagFont;
    tagFont.setPixelSize(kCaption2Size);
    tagFont.setBold(true);
    const QFontMetricsF tagMetrics(tagFont);
    for (const std::size_t i : order) {
        const Handle& handle = handles[i];
        const double x = xOf(strip.shownTime(handle));
        if (!(-kHandleMargin < x && x < w + kHandleMargin)) continue;
        const bool isDragged = strip.isDragged(handle);
        const bool emphasised = strip.isEmphasised(handle);
        const QColor line = isDragged || strip.isSelected(handle) ? colors.accent
                            : handle.pinned                        ? colors.mark
                                                                   : withOpacity(colors.ink, kPlainHandleOpacity);
        const double lineWidth = emphasised ? 2 : 1;
        fillInBands(painter, QRectF(x - lineWidth / 2, band, lineWidth, h - band), line);

        if (isDragged && strip.dragTime()) {
            painter.setFont(caption);
            painter.setPen(colors.ink);
            painter.drawText(QRectF(x + kTimeLabelGap, band + kTickLength, 200, 40), Qt::AlignLeft | Qt::AlignTop,
                             timeLabel(*strip.dragTime()));
        }

        const auto tag = tagText(handle, emphasised, labelEvery);
        if (!tag) continue;
        const double textWidth = std::min(kTagTextLimit, tagMetrics.horizontalAdvance(*tag));
        const QRectF box(x - 1, kTagTop, std::max(kTagMinWidth, textWidth + kTagPadding), kTagHeight);
        const QPainterPath shape = tagShape(box);
        painter.setPen(Qt::NoPen);
        painter.setBrush(emphasised ? line : colors.raised);
        inBands(painter.deviceTransform(), box.top(), box.bottom(), [&](double top, double bottom) {
            painter.save();
            painter.setClipRect(QRectF(box.left() - 1, top, box.width() + 2, bottom - top), Qt::IntersectClip);
            painter.drawPath(shape);
            painter.restore();
        });
        painter.setFont(tagFont);
        painter.setPen(emphasised ? colors.onMark : colors.ink);
        painter.drawText(box, Qt::AlignCenter, *tag);
    }

    // 4. The play position, over everything.
    const double playX = xOf(strip.clockTime);
    if (-kPlayLineWidth < playX && playX < w + kPlayLineWidth)
        fillInBands(painter, QRectF(playX - kPlayLineWidth / 2, 0, kPlayLineWidth, h), colors.ink);
    painter.restore();
}

}  // namespace harmolade
