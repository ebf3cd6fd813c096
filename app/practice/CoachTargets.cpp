/*
 * Stores one rectangle per tour step and signals only when the stored set really changes. The
 * integer calls convert the raw step first and pass on to the typed ones, so the rule for unknown
 * steps and the rule for signals each sit in one place.
 */
#include "app/practice/CoachTargets.h"

namespace harmolade {

std::optional<QRectF> CoachTargets::frame(Tutorial::Step step) const {
    const auto found = frames_.find(step);
    return found == frames_.end() ? std::nullopt : std::optional<QRectF>(found->second);
}

void CoachTargets::setFrame(Tutorial::Step step, const QRectF& frame) {
    const auto found = frames_.find(step);
    // A repeated report ends here, so QML bindings on the frames are not run again for nothing.
    if (found != frames_.end() && found->second == frame) return;
    frames_[step] = frame;
    emit framesChanged();
}

void CoachTargets::removeFrame(Tutorial::Step step) {
    // erase returns how many entries went, so dropping an absent step stays silent.
    if (frames_.erase(step) > 0) emit framesChanged();
}

void CoachTargets::report(int step, const QRectF& frame) {
    if (const auto s = Tutorial::step(step)) setFrame(*s, frame);
}

void CoachTargets::drop(int step) {
    if (const auto s = Tutorial::step(step)) removeFrame(*s);
}

QVariant CoachTargets::frameOf(int step) const {
    const auto s = Tutorial::step(step);
    const auto found = s ? frame(*s) : std::nullopt;
    return found ? QVariant(*found) : QVariant();
}

QVariantMap CoachTargets::frameMap() const {
    QVariantMap map;
    // QVariantMap takes only text keys, hence the number as a string.
    for (const auto& [step, rect] : frames_) map.insert(QString::number(Tutorial::rawValue(step)), rect);
    return map;
}

}  // namespace harmolade
