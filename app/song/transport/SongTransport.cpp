#include "app/song/transport/SongTransport.h"

#include "app/song/SongScreen.h"

namespace harmolade {

SongTransport::SongTransport(SongScreen& screen) : QObject(&screen), screen_(screen) {}

void SongTransport::seekRequested(double) {}
void SongTransport::selectionDidChange(const std::optional<BarSelection>&) {}
void SongTransport::countingInDidChange(bool) {}
void SongTransport::tracksDidChange() {}
void SongTransport::setPreferOriginal(bool) {}
bool SongTransport::preferOriginal() const { return false; }
void SongTransport::playStateChanged(bool) {}

}  // namespace harmolade
