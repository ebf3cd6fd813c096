/*
 * Holds the position bar's inputs and turns them into shapes for a QML view. Setters other than
 * the one for time go through relayout, which rebuilds the geometry and the lists of marks and
 * then signals. A new time skips that work: the played part and the thumb are worked out from the
 * stored geometry when they are read. Drags and adjustments pass straight to the geometry, with an
 * empty QVariant standing for no answer.
 */
#include "app/song/transport/ScrubberModel.h"

#include <cmath>

#include <QVariantMap>

#include "app/song/TimeText.h"

namespace harmolade {

namespace {

QRectF rectOf(const ScrubberShape& shape) { return {shape.left(), shape.top(), shape.width, shape.height}; }

QVariantMap mapOf(const ScrubberShape& shape) {
    return {{QStringLiteral("x"), shape.left()},
            {QStringLiteral("y"), shape.top()},
            {QStringLiteral("width"), shape.width},
            {QStringLiteral("height"), shape.height},
            {QStringLiteral("opacity"), shape.opacity}};
}

// The presence of the first key decides, not its value: a first key that holds no number gives NaN
// and does not fall back to the other. xOf then places NaN at the bar's start.
double numberIn(const QVariantMap& map, const QString& key, const QString& otherKey) {
    const QVariant value = map.contains(key) ? map.value(key) : map.value(otherKey);
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok ? number : std::nan("");
}

std::optional<ScrubberSpan> spanOf(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    const QVariantMap map = value.toMap();
    // A value that is not a map converts to an empty one, so it counts as no span.
    if (map.isEmpty()) return std::nullopt;
    return ScrubberSpan{numberIn(map, QStringLiteral("lower"), QStringLiteral("start")),
                        numberIn(map, QStringLiteral("upper"), QStringLiteral("end"))};
}

}  // namespace

ScrubberModel::ScrubberModel(QObject* parent) : QObject(parent) { relayout(); }

void ScrubberModel::setWidth(double width) {
    if (width == width_) return;
    width_ = width;
    relayout();
}

void ScrubberModel::setHeight(double height) {
    if (height == height_) return;
    height_ = height;
    relayout();
}

void ScrubberModel::setDuration(double duration) {
    // NaN is unequal to itself, so without the second test setting NaN again would lay everything
    // out and signal each time.
    if (duration == duration_ || (std::isnan(duration) && std::isnan(duration_))) return;
    duration_ = duration;
    relayout();
    emit accessibleValueChanged();
}

void ScrubberModel::setCompact(bool compact) {
    if (compact == compact_) return;
    compact_ = compact;
    relayout();
}

void ScrubberModel::setTime(double time) {
    if (time == time_ || (std::isnan(time) && std::isnan(time_))) return;
    // Read before the time changes, so that the accessibility signal goes out only when the spoken
    // text differs and not on each small move.
    const QString before = accessibleValue();
    time_ = time;
    emit timeChanged();
    if (accessibleValue() != before) emit accessibleValueChanged();
}

void ScrubberModel::setTricky(const QVariantList& spans) {
    if (spans == tricky_) return;
    tricky_ = spans;
    relayout();
}

void ScrubberModel::setLoop(const QVariant& loop) {
    if (loop == loop_) return;
    loop_ = loop;
    relayout();
}

void ScrubberModel::setSyncPoints(const QVariantList& points) {
    if (points == syncPoints_) return;
    syncPoints_ = points;
    relayout();
}

void ScrubberModel::setSectionStarts(const QVariantList& starts) {
    if (starts == sectionStarts_) return;
    sectionStarts_ = starts;
    relayout();
}

void ScrubberModel::relayout() {
    // Comes first, because the shapes below are computed from the new geometry.
    geometry_ = ScrubberGeometry(width_, height_, duration_, compact_);

    trickyShapes_.clear();
    for (const QVariant& span : tricky_)
        if (const auto range = spanOf(span)) trickyShapes_.append(mapOf(geometry_.tricky(*range)));

    notchShapes_.clear();
    for (const QVariant& start : sectionStarts_) {
        bool ok = false;
        const double seconds = start.toDouble(&ok);
        if (!ok) continue;
        if (const auto notch = geometry_.sectionNotch(seconds)) notchShapes_.append(mapOf(*notch));
    }

    loopSpan_ = spanOf(loop_);

    syncShapes_.clear();
    for (const QVariant& point : syncPoints_) {
        const QVariantMap map = point.toMap();
        const QVariant automatic = map.value(QStringLiteral("automatic"));
        // Keeps a missing flag apart from false, and leaves it to syncPoint to decide how an
        // unknown point looks.
        const std::optional<bool> isAutomatic =
            automatic.isValid() && !automatic.isNull() ? std::optional<bool>(automatic.toBool()) : std::nullopt;
        syncShapes_.append(
            mapOf(geometry_.syncPoint(map.value(QStringLiteral("audioTime")).toDouble(), isAutomatic)));
    }

    emit layoutChanged();
    // The played part and the thumb also depend on the size and the duration but notify through
    // timeChanged, so without this they would stay in their old places after a resize.
    emit timeChanged();
}

QRectF ScrubberModel::track() const { return rectOf(geometry_.track()); }

QRectF ScrubberModel::played() const { return rectOf(geometry_.played(time_)); }

QRectF ScrubberModel::thumb() const {
    const auto shape = geometry_.thumb(time_);
    return shape ? rectOf(*shape) : QRectF();
}

QRectF ScrubberModel::loopShape() const { return loopSpan_ ? rectOf(geometry_.loop(*loopSpan_)) : QRectF(); }

QString ScrubberModel::accessibleValue() const {
    return timeText(time_) + QStringLiteral(" of ") + timeText(duration_);
}

QVariant ScrubberModel::dragValue(double x) const {
    const auto value = geometry_.dragValue(x);
    return value ? QVariant(*value) : QVariant();
}

QVariant ScrubberModel::adjusted(int steps) const {
    const auto value = geometry_.adjusted(time_, duration_, steps);
    return value ? QVariant(*value) : QVariant();
}

}  // namespace harmolade
