#pragma once
// The published copy of a play position. Views that follow the position observe a clock rather
// than the player, so only they are updated sixty times a second.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace harmolade {

class PlaybackClock : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A clock belongs to a player.")
    Q_PROPERTY(double time READ time NOTIFY timeChanged)

public:
    explicit PlaybackClock(QObject* parent = nullptr) : QObject(parent) {}

    double time() const { return time_; }
    void setTime(double time) {
        if (time == time_) return;
        time_ = time;
        emit timeChanged();
    }

signals:
    void timeChanged();

private:
    double time_ = 0;
};

}  // namespace harmolade
