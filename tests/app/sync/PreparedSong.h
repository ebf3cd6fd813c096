#pragma once
// A song as the sync tests prepare it in a library: a three-second recording of its own for each title
// (the same recording under two ids is one song), a tab, and, when its stems are ready, one short stem.

#include <optional>
#include <string>

#include "core/Uuid.h"
#include "shared/Song.h"

namespace harmolade {
class SongLibrary;
}

namespace harmolade::test {

Song addPreparedSong(SongLibrary& library, const std::string& title, std::optional<Uuid> id = std::nullopt,
                     bool stemsReady = true);

}  // namespace harmolade::test
