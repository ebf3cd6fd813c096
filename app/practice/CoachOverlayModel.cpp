/*
 * Keeps the overlay's inputs and the layout derived from them. A setter ignores an equal value,
 * otherwise stores it and emits inputChanged; those that affect geometry then recompute the whole
 * layout and emit layoutChanged. Step and the "Show me" flag touch only text and buttons, so they
 * skip the layout.
 */
#include "app/practice/CoachOverlayModel.h"

#include "app/practice/Tutorial.h"

namespace harmolade {

void CoachOverlayModel::setStep(int step) {
    if (step == step_) return;
    step_ = step;
    emit inputChanged();
}

void CoachOverlayModel::setOverlaySize(QSizeF size) {
    if (size == overlaySize_) return;
    overlaySize_ = size;
    // Sent before the layout is renewed: a handler of this signal still reads the old bubble
    // place.
    emit inputChanged();
    relayOut();
}

void CoachOverlayModel::setOverlayOrigin(QPointF origin) {
    if (origin == overlayOrigin_) return;
    overlayOrigin_ = origin;
    emit inputChanged();
    relayOut();
}

QVariant CoachOverlayModel::target() const { return target_ ? QVariant(*target_) : QVariant(); }

void CoachOverlayModel::setTarget(const QVariant& target) {
    std::optional<QRectF> rect;
    // An undefined, null or unconvertible value leaves `rect` empty, which removes the arrow and
    // the dimming.
    if (target.isValid() && !target.isNull() && target.canConvert<QRectF>()) rect = target.toRectF();
    if (rect == target_) return;
    target_ = rect;
    emit inputChanged();
    relayOut();
}

void CoachOverlayModel::setBubbleHeight(double height) {
    if (height == bubbleHeight_) return;
    bubbleHeight_ = height;
    emit inputChanged();
    relayOut();
}

void CoachOverlayModel::setHasShowMe(bool has) {
    if (has == hasShowMe_) return;
    hasShowMe_ = has;
    emit inputChanged();
}

// Built anew on each read from the current size and the last layout; both must be up to date
// before layoutChanged is sent.
QString CoachOverlayModel::dimmingPath() const { return harmolade::dimmingPath(overlaySize_, layout_.clearArea); }

QString CoachOverlayModel::stepText() const {
    // Steps count from 0, so step 2 reads "Step 3".
    return QStringLiteral("Step %1 of %2").arg(step_ + 1).arg(Tutorial::stepCount);
}

bool CoachOverlayModel::showsSkip() const { return step_ != Tutorial::rawValue(Tutorial::Step::sync); }
bool CoachOverlayModel::showsFinish() const { return step_ == Tutorial::rawValue(Tutorial::Step::sync); }

void CoachOverlayModel::relayOut() {
    // The dimming follows the overlay's size even when the bubble stays where it was.
    layout_ = layOutCoach(overlaySize_, overlayOrigin_, target_, bubbleHeight_);
    emit layoutChanged();
}

}  // namespace harmolade
