#pragma once
// The guided tour on the built-in tutorial song: the current step, its coach mark, and completing a
// step when the user did what it asks.
//
// So far only the seams the screen calls; each does nothing yet.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace harmolade {

class SongScreen;

class SongTour : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A song screen makes its tour.")

public:
    explicit SongTour(SongScreen& screen);

    // "tutorial.step" changed; also run once when the song opens.
    virtual void tutorialStepChanged();
    // Completes the current step when its goal is met.
    virtual void checkTourProgress();
    // The sheet of sections and tracks opened or closed.
    virtual void navigatorShownChanged(bool shown);

protected:
    SongScreen& screen_;
};

}  // namespace harmolade
