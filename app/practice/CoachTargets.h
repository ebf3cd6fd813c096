#pragma once
// Where each step of the guided tour points on one song screen: the frame of the control that a
// step's coach mark rings. Controls report their frames while they are shown. One per song screen.
//
// Stand-in until the tour arrives: the map and its change signal, nothing reports into it yet.

#include <map>
#include <optional>

#include <QObject>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include "app/practice/Tutorial.h"

namespace harmolade {

class CoachTargets : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A song screen makes its tour targets.")

public:
    using QObject::QObject;

    const std::map<Tutorial::Step, QRectF>& frames() const { return frames_; }
    std::optional<QRectF> frame(Tutorial::Step step) const {
        const auto found = frames_.find(step);
        return found == frames_.end() ? std::nullopt : std::optional<QRectF>(found->second);
    }
    void setFrame(Tutorial::Step step, const QRectF& frame) {
        const auto found = frames_.find(step);
        if (found != frames_.end() && found->second == frame) return;
        frames_[step] = frame;
        emit framesChanged();
    }

signals:
    void framesChanged();

private:
    std::map<Tutorial::Step, QRectF> frames_;
};

}  // namespace harmolade
