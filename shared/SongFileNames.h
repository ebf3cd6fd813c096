#pragma once
// Names of files in a song folder come from song records, which come from outside (song files,
// peers, servers). A name is used as a path only when it names a file directly inside the folder.

#include <string_view>

namespace harmolade {

struct Song;

// No separator, no "..", no leading ".", no control character, not empty, and not one of the
// names the folder keeps its own records under ("song.json", "stems", …).
bool isSafeSongFileName(std::string_view name);

// Every file name the song record gives passes isSafeSongFileName; an empty `audioFileName`
// (a video song) is allowed.
bool hasSafeFileNames(const Song& song);

}  // namespace harmolade
