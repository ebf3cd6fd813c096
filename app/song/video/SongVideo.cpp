#include "app/song/video/SongVideo.h"

#include "app/song/SongScreen.h"

namespace harmolade {

SongVideo::SongVideo(SongScreen& screen) : QObject(&screen), screen_(screen) {}

void SongVideo::videoDurationKnown(double) {}
void SongVideo::videoRateChanged(float) {}

}  // namespace harmolade
