/*
 * Feeds mouse, wheel and native pinch events to the strip's rules and passes the outcome on as
 * signals. Gestures go through handle(), which compares the start and zoom before and after, emits
 * what changed and ends in refresh(). Property setters skip equal values, write into the strip,
 * emit and refresh. refresh() also records the drawn start that the next gesture is given, so a
 * new way of changing the strip has to end there too.
 */
#include "app/alignment/SyncStripItem.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>

#include "app/input/ScrollWheelMonitor.h"
#include "app/shell/Theme.h"

namespace harmolade {

namespace {

constexpr double kSmallestPinchStep = 0.01;  // scale change before a pinch reports again

}  // namespace

SyncStripItem::SyncStripItem(QQuickItem* parent)
    : QQuickPaintedItem(parent), color_(Theme::current().muted) {
    setAcceptedMouseButtons(Qt::LeftButton);
    setAntialiasing(true);
    strip_.onSeek = [this](double time) { emit seek(time); };
    strip_.onSelect = [this](const Handle& handle) { emit select(handle); };
    strip_.onDrop = [this](const Handle& handle, double time) { emit drop(handle, time); };
    // Asks for the keyboard's state at this moment, so pressing or releasing Alt during a drag
    // counts from the next move on.
    strip_.altHeld = [] { return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier); };

    // Behind the strip, taking the wheel over it.
    monitor_ = new ScrollWheelMonitor(this);
    monitor_->setZ(-1);
    connect(monitor_, &ScrollWheelMonitor::action, this,
            [this](const ScrollWheel& wheel) { handle([&] { strip_.scrollWheel(wheel, width()); }); });
}

SyncStripItem::~SyncStripItem() = default;

// The signals wait until the handler is done, so a listener never sees a zoom whose matching start
// is still to be set.
template <class Handler>
void SyncStripItem::handle(Handler&& handler) {
    const double start = strip_.viewStart;
    const double zoom = strip_.pointsPerSecond;
    handler();
    if (zoom != strip_.pointsPerSecond) emit pointsPerSecondChanged();
    if (start != strip_.viewStart) emit viewStartChanged();
    refresh();
}

void SyncStripItem::refresh() {
    shownStart_ = strip_.shownStart(width());
    update();
}

void SyncStripItem::setWaveform(SharedWaveform waveform) {
    // Compares the pointers, not the levels: an equal waveform in a new object counts as a change.
    if (waveform == strip_.waveform) return;
    strip_.waveform = std::move(waveform);
    emit waveformChanged();
    refresh();
}

void SyncStripItem::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    emit colorChanged();
    refresh();
}

void SyncStripItem::setClock(PlaybackClock* clock) {
    if (clock == clock_) return;
    // Without this the former clock would go on triggering updates after being replaced.
    disconnect(clockConnection_);
    clock_ = clock;
    if (clock) {
        // Takes the time over now, since the next tick may be long in coming when playback is
        // paused.
        strip_.clockTime = clock->time();
        clockConnection_ = connect(clock, &PlaybackClock::timeChanged, this, [this] {
            // clock_ is a QPointer and turns null when the clock is destroyed.
            if (!clock_) return;
            strip_.clockTime = clock_->time();
            refresh();
        });
    }
    emit clockChanged();
    refresh();
}

void SyncStripItem::setPlaying(bool playing) {
    if (playing == strip_.isPlaying) return;
    // Goes through handle() because stopping can move viewStart, and the editor must be told.
    handle([&] { strip_.playingChanged(playing, width()); });
    emit isPlayingChanged();
}

QList<Handle> SyncStripItem::handles() const { return QList<Handle>(strip_.handles.begin(), strip_.handles.end()); }

void SyncStripItem::setHandles(const QList<Handle>& handles) {
    // The four-iterator form compares the lengths too, so a list that merely begins like the other
    // counts as different.
    if (std::equal(handles.begin(), handles.end(), strip_.handles.begin(), strip_.handles.end())) return;
    strip_.handles.assign(handles.begin(), handles.end());
    emit handlesChanged();
    refresh();
}

QList<double> SyncStripItem::beats() const { return QList<double>(strip_.beats.begin(), strip_.beats.end()); }

void SyncStripItem::setBeats(const QList<double>& beats) {
    if (std::equal(beats.begin(), beats.end(), strip_.beats.begin(), strip_.beats.end())) return;
    strip_.beats.assign(beats.begin(), beats.end());
    emit beatsChanged();
    refresh();
}

void SyncStripItem::setMap(const TabTimeMap& map) {
    if (map == strip_.map) return;
    strip_.map = map;
    emit mapChanged();
    refresh();
}

QVariant SyncStripItem::selected() const { return strip_.selected ? QVariant(*strip_.selected) : QVariant(); }

void SyncStripItem::setSelected(const QVariant& selected) {
    bool isNumber = false;
    const double time = selected.toDouble(&isNumber);
    // An undefined or non-numeric value clears the selection. NaN does as well; kept, it would
    // never compare equal, and each write would signal a change.
    const std::optional<double> value = isNumber && std::isfinite(time) ? std::optional(time) : std::nullopt;
    if (value == strip_.selected) return;
    strip_.selected = value;
    emit selectedChanged();
    refresh();
}

void SyncStripItem::setViewStart(double start) {
    // When the editor writes back a start that a gesture has just reported, it compares equal and
    // the round trip ends here.
    if (!std::isfinite(start) || start == strip_.viewStart) return;
    strip_.viewStart = start;
    emit viewStartChanged();
    refresh();
}

void SyncStripItem::setPointsPerSecond(double zoom) {
    // Written as a negation so that NaN is refused too; the strip divides by the zoom, so 0 must
    // not get in.
    if (!(zoom > 0) || !std::isfinite(zoom) || zoom == strip_.pointsPerSecond) return;
    strip_.pointsPerSecond = zoom;
    emit pointsPerSecondChanged();
    refresh();
}

QString SyncStripItem::accessibleName() const { return tr("Waveform with bar lines"); }

QString SyncStripItem::accessibleHint() const { return tr("Drag a bar line onto its beat to pin it."); }

void SyncStripItem::paint(QPainter* painter) {
    painter_.paint(*painter, strip_, size(), SyncStripColors::from(Theme::current(), color_));
}

void SyncStripItem::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // A press starts the drag: there is no minimum distance.
    drag_ = SyncStrip::Drag{event->position(), event->position()};
    // The press already runs as a drag of no length, so what is held is settled by the point
    // pressed, not by where the pointer goes next.
    handle([&] { strip_.dragChanged(*drag_, shownStart_, width()); });
    event->accept();
}

void SyncStripItem::mouseMoveEvent(QMouseEvent* event) {
    if (!drag_) return;
    drag_->location = event->position();
    handle([&] { strip_.dragChanged(*drag_, shownStart_, width()); });
}

void SyncStripItem::mouseReleaseEvent(QMouseEvent* event) {
    if (!drag_) return;
    drag_->location = event->position();
    // drag_ is emptied before the handler runs, so an ungrab that follows the release finds no
    // drag and cancels nothing.
    const SyncStrip::Drag ended = *std::exchange(drag_, std::nullopt);
    handle([&] { strip_.dragEnded(ended); });
}

void SyncStripItem::mouseUngrabEvent() {
    if (!drag_) return;
    drag_.reset();
    strip_.dragCancelled();
    // Cancelling changes neither start nor zoom, so there is nothing to report and a refresh is
    // enough.
    refresh();
}

bool SyncStripItem::event(QEvent* event) {
    if (event->type() != QEvent::NativeGesture) return QQuickPaintedItem::event(event);
    const auto* gesture = static_cast<QNativeGestureEvent*>(event);
    switch (gesture->gestureType()) {
    case Qt::ZoomNativeGesture:
        // Each event brings only its own change, so the scale is built up by multiplying. Three
        // steps of 0.004 give 1.004, 1.008 and 1.012, and only the third is far enough from 1 to
        // be passed on.
        pinchScale_ *= 1 + gesture->value();
        if (std::fabs(pinchScale_ - reportedPinchScale_) >= kSmallestPinchStep) {
            reportedPinchScale_ = pinchScale_;
            handle([&] { strip_.pinchChanged(pinchScale_, shownStart_, width()); });
        }
        return true;
    case Qt::EndNativeGesture:
        // zoomBase() is set only once a step has been passed on; a pinch too small for that has
        // nothing to finish.
        if (strip_.zoomBase()) handle([&] { strip_.pinchFinished(); });
        // The next pinch counts from 1 again, matching the new base zoom that its first reported
        // step takes.
        pinchScale_ = reportedPinchScale_ = 1;
        return true;
    case Qt::BeginNativeGesture:
        pinchScale_ = reportedPinchScale_ = 1;
        return true;
    default:
        return QQuickPaintedItem::event(event);
    }
}

void SyncStripItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // The monitor does not follow its parent's size by itself, and the wheel would go unnoticed
    // outside its old bounds. The refresh is needed because the followed start depends on the
    // width.
    monitor_->setSize(newGeometry.size());
    refresh();
}

}  // namespace harmolade
