#pragma once
// The clock-following part of a chord view's model: the playback clock it follows (held weakly, as the
// player owns it), a call on every tick, and the time to show (0 without a clock).

#include <functional>

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include "app/playback/PlaybackClock.h"

namespace harmolade {

class ChordClockFollower {
public:
    // `onTick` runs on every tick of the clock, in `owner`'s thread and only while `owner` lives.
    ChordClockFollower(QObject* owner, std::function<void()> onTick);
    ~ChordClockFollower();
    ChordClockFollower(const ChordClockFollower&) = delete;
    ChordClockFollower& operator=(const ChordClockFollower&) = delete;

    PlaybackClock* clock() const { return clock_; }
    // Follows `clock` (none: nullptr) from now on; false when it is the one already followed. The owner
    // then says its clock changed and follows the new time itself.
    bool setClock(PlaybackClock* clock);
    double time() const { return clock_ ? clock_->time() : 0; }

private:
    QObject* owner_;
    std::function<void()> onTick_;
    QPointer<PlaybackClock> clock_;
    QMetaObject::Connection connection_;
};

}  // namespace harmolade
