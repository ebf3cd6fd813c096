#pragma once
// One text for one song however a source writes its names: the artist and the title without its video
// and release decorations, each lower-cased and kept to letters, marks and digits, joined by "|". The
// library hides suggestions of songs it holds by it.
//
// Stands in until the account area's key (the same rule, used by its suggested tabs) is wired here.

#include <optional>
#include <string>

namespace harmolade {

std::string suggestionMatchKey(const std::optional<std::string>& artist, const std::string& title);

}  // namespace harmolade
