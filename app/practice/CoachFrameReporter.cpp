/*
 * Reports this item's rectangle in the scene to a CoachTargets object, under the tutorial step
 * that an integer selects. Setters, geometry, parent, scene and visibility changes, and signals
 * from the enclosing items all end in update(), which recomputes the rectangle and then either
 * hands it over or withdraws it. What was last handed over, and to whom, is remembered apart from
 * the current settings, so it can still be taken back once those have changed.
 */
#include "app/practice/CoachFrameReporter.h"

namespace harmolade {

CoachFrameReporter::CoachFrameReporter(QQuickItem* parent) : QQuickItem(parent) {}

CoachFrameReporter::~CoachFrameReporter() {
    for (const auto& c : ancestorConnections_) disconnect(c);
    dropReport();
}

void CoachFrameReporter::setStep(int step) {
    if (step == step_) return;
    step_ = step;
    emit stepChanged();
    update();
}

void CoachFrameReporter::setTargets(CoachTargets* targets) {
    if (targets == targets_) return;
    targets_ = targets;
    emit targetsChanged();
    update();
}

void CoachFrameReporter::componentComplete() {
    QQuickItem::componentComplete();
    watchAncestors();
    update();
}

void CoachFrameReporter::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    update();
}

void CoachFrameReporter::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemParentHasChanged || change == ItemSceneChange) watchAncestors();
    if (change == ItemParentHasChanged || change == ItemSceneChange || change == ItemVisibleHasChanged) update();
}

// Moving, resizing, scaling or re-parenting any enclosing item moves this one in the window without
// touching its own geometry, so each of them is watched.
void CoachFrameReporter::watchAncestors() {
    for (const auto& c : ancestorConnections_) disconnect(c);
    ancestorConnections_.clear();
    for (QQuickItem* item = parentItem(); item; item = item->parentItem()) {
        for (auto signal : {&QQuickItem::xChanged, &QQuickItem::yChanged, &QQuickItem::widthChanged,
                            &QQuickItem::heightChanged, &QQuickItem::scaleChanged, &QQuickItem::rotationChanged})
            ancestorConnections_.push_back(connect(item, signal, this, &CoachFrameReporter::update));
        // A re-parented ancestor has a new chain above it, so the whole list is rebuilt: if B
        // moves from C to D, C must be dropped and D watched.
        ancestorConnections_.push_back(connect(item, &QQuickItem::parentChanged, this, [this] {
            watchAncestors();
            update();
        }));
    }
}

void CoachFrameReporter::update() {
    // Setters may run earlier than this; componentComplete() calls again, so nothing is lost.
    if (!isComponentComplete()) return;
    const QRectF rect = mapRectToScene(QRectF(0, 0, width(), height()));
    if (rect != windowRect_) {
        windowRect_ = rect;
        emit windowRectChanged();
    }

    const auto step = Tutorial::step(step_);
    const bool reporting = step && targets_ && isVisible();
    // Going from step 2 to 3, reportedStep_ still holds 2 here, so the frame of 2 is removed
    // before that of 3 is set.
    if (reportedTo_ && (!reporting || reportedTo_ != targets_ || reportedStep_ != step)) dropReport();
    if (!reporting) return;
    targets_->setFrame(*step, windowRect_);
    reportedTo_ = targets_;
    reportedStep_ = step;
}

void CoachFrameReporter::dropReport() {
    if (reportedTo_ && reportedStep_) reportedTo_->removeFrame(*reportedStep_);
    reportedTo_ = nullptr;
    reportedStep_.reset();
}

}  // namespace harmolade
