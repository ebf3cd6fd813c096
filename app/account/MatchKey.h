#pragma once
// One text for one song however a source writes its names: "The Band" with "Song Name (Official
// Video) [HD]", "THE BAND" with "Song-Name" and "the band" with "Song Name, Remastered" all give
// "theband|songname". The title loses its video and release decorations first; both names are then
// lower-cased and keep only their letters, marks and digits.

#include <optional>
#include <string>

namespace harmolade {

std::string matchKey(const std::optional<std::string>& artist, const std::string& title);

}  // namespace harmolade
