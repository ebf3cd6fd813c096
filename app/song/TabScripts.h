#pragma once
// The notation page calls the song screen makes, as script texts: numbers as their shortest
// round-trip text, lists of track indexes as "[0, 2]", a tab file as Base64 in single quotes.

#include <vector>

#include <QByteArray>
#include <QString>

namespace harmolade::tabScripts {

// The tab drawn at `tabSize` (1.0 = normal), which the page takes as a scale of 0.9 times it.
QString setScale(double tabSize);
// The page's cursor moves at the player's speed.
QString setSpeed(float rate);
QString loadBase64(const QByteArray& tabFile);
QString showTracks(const std::vector<int>& tracks);

}  // namespace harmolade::tabScripts
