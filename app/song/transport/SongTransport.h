#pragma once
// The song screen's transport: play and pause, seeking, loops of bars, mutes, speed and pitch, the
// switch between the stems and the recording, and the page's play state.
//
// So far only the seams the screen calls; each does nothing yet.

#include <optional>

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "app/notation/BarSelection.h"

namespace harmolade {

class SongScreen;

class SongTransport : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A song screen makes its transport.")

public:
    explicit SongTransport(SongScreen& screen);

    // The page asks to play from this recording time.
    virtual void seekRequested(double audioTime);
    // The bars selected in the page changed.
    virtual void selectionDidChange(const std::optional<BarSelection>& selection);
    // The player's count-in started or ended.
    virtual void countingInDidChange(bool countingIn);
    // The tab's track list changed (a tab was loaded in the page).
    virtual void tracksDidChange();
    // Plays the recording itself instead of the stems (true), or the stems, keeping the position.
    virtual void setPreferOriginal(bool preferOriginal);
    virtual bool preferOriginal() const;
    // The player started or stopped playing.
    virtual void playStateChanged(bool playing);

protected:
    SongScreen& screen_;
};

}  // namespace harmolade
