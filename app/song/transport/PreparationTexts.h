#pragma once
// What the song screen says while the song is being made ready: the preparation status in place of
// the player, and the note under the player while it plays the original and the stems are not ready.

#include <QString>

namespace harmolade::preparationTexts {

inline const QString kGettingReady = QStringLiteral("Getting the song ready…");
inline const QString kCouldNotGetReady = QStringLiteral("Couldn't get this song ready.");
inline const QString kTryAgain = QStringLiteral("Try again");

// The fraction done as a whole percent, cut down, so 0.999 is 99 and a song is never 100 % early;
// not a number → 0.
int percent(double fraction);

// The progress's value text: the percent, or, when the song has no tab, a suggestion for the wait.
QString valueText(double fraction, bool hasTab);

// The note under the player while the stems are being made; it names the guitar whatever the user
// plays.
QString stemsProgressNote(double fraction);

// The note's failure line; the message comes from the preparer and is shown as plain text.
QString stemsFailure(const QString& message);

}  // namespace harmolade::preparationTexts
