#pragma once
// A video-only song on the song screen: the video area and its control bar, the video's speeds, and
// the video's duration kept in the song.
//
// So far only the seams the screen calls; each does nothing yet.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace harmolade {

class SongScreen;

class SongVideo : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A song screen makes its video part.")

public:
    explicit SongVideo(SongScreen& screen);

    // The video page reported the video's duration.
    virtual void videoDurationKnown(double seconds);
    // The video plays at another speed.
    virtual void videoRateChanged(float rate);

protected:
    SongScreen& screen_;
};

}  // namespace harmolade
