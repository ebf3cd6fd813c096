#pragma once
// What an existing song keeps when a song file of the same song is installed over it: the user's
// work stays, the file brings the recording, the stems and the descriptions the user has not edited.

#include "shared/Song.h"

namespace harmolade {

// `existing` with the recording of `incoming`, its stems marked ready, and its video id, artwork,
// year and trimmed title, artist, album and genre where it has them and the user has not edited
// that field. A recording that changed (by content) takes the alignment and the chord and word fixes
// made on the old one with it. When the tab changed, the incoming tab's name replaces the kept tab; a
// new tab whose bar count differs (or is unknown on either side) also clears the alignment and
// practice state.
Song mergedWithSongFile(const Song& existing, const Song& incoming, bool tabChanged, bool recordingChanged);

}  // namespace harmolade
