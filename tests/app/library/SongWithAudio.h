#pragma once
// A song of the library as the row tests list one: a fresh id, a title and an imported recording.

#include <string>

#include "shared/Song.h"

namespace harmolade::test {

inline Song songWithAudio(std::string title = "Song") {
    Song s;
    s.id = Uuid::random();
    s.title = std::move(title);
    s.audioFileName = "original.mp3";
    return s;
}

}  // namespace harmolade::test
