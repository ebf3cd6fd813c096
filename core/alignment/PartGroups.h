#pragma once
// How the tab's instrument parts pair with the song's stems. "drums", "bass" and "vocals" pair with
// the stems of the same name. With a "guitar" stem, "guitar" pairs with it and "keys" with "piano"
// and "other" mixed; without one, the tab's guitar and keys notes together pair with "other".

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace harmolade {

// Stem name (the file name without extension) → stem file.
using StemFiles = std::map<std::string, std::filesystem::path>;
// Part name → onset times in tab seconds.
using PartOnsets = std::map<std::string, std::vector<double>>;

struct PartGroup {
    std::string part;
    std::vector<std::string> stems;  // mixed, in this order
};

bool hasGuitarStem(const StemFiles& stems);

// The groups in their fixed order: drums, bass, vocals, then guitar and keys, or other.
std::vector<PartGroup> partGroups(bool hasGuitar);

// The tab's onsets under the groups' part names: the lists of "drums", "bass", "vocals" (and, with a
// guitar stem, "guitar" and "keys") where the tab has them; without a guitar stem, the guitar and
// keys lists joined and sorted under "other" when that is not empty. Times that are not finite are
// left out.
PartOnsets groupedOnsets(const PartOnsets& onsets, bool hasGuitar);

}  // namespace harmolade
