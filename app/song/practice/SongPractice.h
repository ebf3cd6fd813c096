#pragma once
// Practice on the song screen: the practice tracker fed and saved into the song, loops with the speed
// trainer and listen-then-play, tricky bars and their suggestion, the metronome's clicks, the bars of
// a newly loaded tab, and the question whether the song is learned.
//
// So far only the seams the screen calls; each does nothing yet.

#include <optional>

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "app/playback/StemPlayer.h"
#include "app/practice/BarRange.h"

namespace harmolade {

class SongScreen;

class SongPractice : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A song screen makes its practice part.")

public:
    using Loop = std::optional<StemPlayer::LoopRange>;

    explicit SongPractice(SongScreen& screen);

    virtual void playingDidChange(bool playing);
    virtual void loopDidChange(const Loop& from, const Loop& to);
    // The player jumped back to the loop's start (after the tracker counted the pass).
    virtual void loopRestarted();
    // The tracker offers these bars as a tricky spot.
    virtual void suggestTricky(BarRange bars);
    // The tracker saw the whole song played at full speed without a stop.
    virtual void playedThrough();
    virtual void refreshTrickyBars();
    virtual void updateMetronomeClicks();
    virtual void trainerSwitched(bool on);
    virtual void loadPracticeBarsIfNeeded();
    // Stores the bars played and the loops counted since the last save.
    virtual void savePractice();
    // Another tab replaced the song's tab: what was learned from the old one goes.
    virtual void resetForNewTab();

protected:
    SongScreen& screen_;
};

}  // namespace harmolade
