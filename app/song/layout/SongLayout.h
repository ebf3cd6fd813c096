#pragma once
// How the song screen arranges itself: the notation area with the chord and words views, the chord
// lane, the controls area, the side panel beside or over the notation, full screen, the text sizes,
// and the view the user chose (tab, chords or words).
//
// So far only the seams the screen calls and the side panel's navigator flag.

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "shared/SongContentMode.h"

namespace harmolade {

class SongScreen;

class SongLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A song screen makes its layout.")
    Q_PROPERTY(bool showingNavigator READ showingNavigator WRITE setShowingNavigator NOTIFY showingNavigatorChanged)

public:
    explicit SongLayout(SongScreen& screen);

    // The user (or the opening) chose another view.
    virtual void contentModeChanged(SongContentMode mode);

    // The sheet of sections, bars and tracks is shown.
    bool showingNavigator() const { return showingNavigator_; }
    void setShowingNavigator(bool showing);

signals:
    void showingNavigatorChanged();

protected:
    SongScreen& screen_;

private:
    bool showingNavigator_ = false;
};

}  // namespace harmolade
