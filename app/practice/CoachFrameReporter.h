#pragma once
// Follows where an item sits in its window: `windowRect` is its rectangle in window coordinates,
// kept current when the item or any item it lies in moves or resizes. With `targets` and a `step`
// it also reports that rectangle to the tour's targets while the item is visible, and drops it when
// the item is hidden or destroyed. CoachTarget.qml puts one over a marked control.

#include <optional>
#include <vector>

#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include "app/practice/CoachTargets.h"

namespace harmolade {

class CoachFrameReporter : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int step READ step WRITE setStep NOTIFY stepChanged)
    Q_PROPERTY(harmolade::CoachTargets* targets READ targets WRITE setTargets NOTIFY targetsChanged)
    Q_PROPERTY(QRectF windowRect READ windowRect NOTIFY windowRectChanged)

public:
    explicit CoachFrameReporter(QQuickItem* parent = nullptr);
    ~CoachFrameReporter() override;

    int step() const { return step_; }
    void setStep(int step);
    CoachTargets* targets() const { return targets_; }
    void setTargets(CoachTargets* targets);
    QRectF windowRect() const { return windowRect_; }

signals:
    void stepChanged();
    void targetsChanged();
    void windowRectChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void watchAncestors();
    void update();
    void dropReport();

    int step_ = -1;
    QPointer<CoachTargets> targets_;
    QRectF windowRect_;
    // Where the rectangle was last reported, so it can be dropped there.
    QPointer<CoachTargets> reportedTo_;
    std::optional<Tutorial::Step> reportedStep_;
    std::vector<QMetaObject::Connection> ancestorConnections_;
};

}  // namespace harmolade
