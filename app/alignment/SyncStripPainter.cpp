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

    // 1. The waveform: one rectangle per point column, filled at once.
    const double reach = (h - band) / 2 - kWaveformInset;
    if (w > 0 && strip.waveform && reach > 0) {
        const double centre = band + (h - band) / 2;
        const std::span<const float> levels = strip.waveform->levels;
        columns_.clear();
        for (int x = 0; x < w; ++x) {
            const auto level = columnLevel(levels, x, start, pps);
            if (!level || !(*level > kSilentLevel)) continue;
            columns_.append(QRectF(x, centre - reach * *level, 1, 2 * reach * *level));
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(colors.waveform, kWaveformOpacity));
        painter.drawRects(columns_);
    }

    // 2. Beat ticks, unless beats are too close to tell apart.
    const auto& beats = strip.beats;
    if (beats.size() >= 2 &&
        std::fabs(strip.map.audioTime(beats[1]) - strip.map.audioTime(beats[0])) * pps > kMinTickSpacing) {
        ticks_.clear();
        const auto beatX = [&](std::size_t i) { return xOf(strip.map.audioTime(beats[i])); };
        const auto [first, last] = visible(beats.size(), std::is_sorted(beats.begin(), beats.end()), -kTickMargin,
                                           w + kTickMargin, beatX);
        for (std::size_t i = first; i < last; ++i) {
            const double x = beatX(i);
            if (!(-kTickMargin < x && x < w + kTickMargin)) continue;
            ticks_.append(QLineF(x, band, x, band + kTickLength));
            ticks_.append(QLineF(x, h - kTickLength, x, h));
        }
        painter.setPen(QPen(withOpacity(colors.ink, kTickOpacity), 1, Qt::SolidLine, Qt::FlatCap));
        painter.drawLines(ticks_);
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
        painter.setPen(QPen(line, emphasised ? 2 : 1, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(QPointF(x, band), QPointF(x, h));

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
        painter.setPen(Qt::NoPen);
        painter.setBrush(emphasised ? line : colors.raised);
        painter.drawPath(tagShape(box));
        painter.setFont(tagFont);
        painter.setPen(emphasised ? colors.onMark : colors.ink);
        painter.drawText(box, Qt::AlignCenter, *tag);
    }

    // 4. The play position, over everything.
    const double playX = xOf(strip.clockTime);
    painter.setPen(QPen(colors.ink, kPlayLineWidth, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QPointF(playX, 0), QPointF(playX, h));
    painter.restore();
}

}  // namespace harmolade
