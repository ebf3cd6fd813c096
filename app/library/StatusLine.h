#pragma once
// Where a song stands in its preparation, as its library row tells it: from the separation queue's
// status of the song, else from the song's own record.

#include <map>
#include <optional>

#include <QString>

#include "app/preparation/SongPreparer.h"
#include "core/Uuid.h"
#include "shared/Song.h"

namespace harmolade {

// "Getting ready… 42%", "Couldn't get ready", "YouTube video · No tab yet", "No tab yet" …; nothing for
// a prepared song with a tab. The queue's status comes first, so a failed run reads as failed even
// over stems that are ready.
std::optional<QString> statusLine(const Song& song, const std::map<Uuid, SongPreparer::Status>& status);

// "Getting ready… " and the whole percent done, cut toward zero ("Getting ready… 99%" at 0.999). A
// fraction outside 0…1 (or not a number) reads as the nearest end.
QString gettingReadyText(double fraction);

}  // namespace harmolade
