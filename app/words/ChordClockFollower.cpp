/*
 * Keeps at most one tick connection, swapped when the clock changes.
 */
#include "app/words/ChordClockFollower.h"

#include <utility>

namespace harmolade {

ChordClockFollower::ChordClockFollower(QObject* owner, std::function<void()> onTick)
    : owner_(owner), onTick_(std::move(onTick)) {}

// The connection's context is the owner, which may outlive this follower, while the lambda
// captures this follower.
ChordClockFollower::~ChordClockFollower() { QObject::disconnect(connection_); }

bool ChordClockFollower::setClock(PlaybackClock* clock) {
    if (clock == clock_) return false;
    QObject::disconnect(connection_);
    clock_ = clock;
    if (clock) connection_ = QObject::connect(clock, &PlaybackClock::timeChanged, owner_, [this] { onTick_(); });
    return true;
}

}  // namespace harmolade
