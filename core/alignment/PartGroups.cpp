/*
 * Decides which stems are mixed for which part and files the tab's onsets under the same part
 * names, so that both sides can be matched by name. The two functions must be given the same
 * `hasGuitar`, or the names will not meet.
 */
#include "core/alignment/PartGroups.h"

#include <algorithm>
#include <cmath>

namespace harmolade {

namespace {

// Keeps the remaining times in their given order; nothing is sorted here.
std::vector<double> finiteTimes(const std::vector<double>& times) {
    std::vector<double> kept;
    kept.reserve(times.size());
    for (const double t : times)
        if (std::isfinite(t)) kept.push_back(t);
    return kept;
}

}  // namespace

bool hasGuitarStem(const StemFiles& stems) { return stems.contains("guitar"); }

std::vector<PartGroup> partGroups(bool hasGuitar) {
    std::vector<PartGroup> groups{{"drums", {"drums"}}, {"bass", {"bass"}}, {"vocals", {"vocals"}}};
    if (hasGuitar) {
        groups.push_back({"guitar", {"guitar"}});
        groups.push_back({"keys", {"piano", "other"}});
    } else {
        groups.push_back({"other", {"other"}});
    }
    return groups;
}

PartOnsets groupedOnsets(const PartOnsets& onsets, bool hasGuitar) {
    PartOnsets grouped;
    // A part the tab has keeps its entry even if no finite time is left in it.
    for (const char* part : {"drums", "bass", "vocals"})
        if (const auto it = onsets.find(part); it != onsets.end()) grouped[part] = finiteTimes(it->second);
    if (hasGuitar) {
        for (const char* part : {"guitar", "keys"})
            if (const auto it = onsets.find(part); it != onsets.end()) grouped[part] = finiteTimes(it->second);
        return grouped;
    }
    std::vector<double> joined;
    for (const char* part : {"guitar", "keys"})
        if (const auto it = onsets.find(part); it != onsets.end()) {
            const std::vector<double> times = finiteTimes(it->second);
            joined.insert(joined.end(), times.begin(), times.end());
        }
    // Two lists set end to end are not in order: guitar 1, 3 and keys 2 must become 1, 2, 3.
    std::sort(joined.begin(), joined.end());
    if (!joined.empty()) grouped["other"] = std::move(joined);
    return grouped;
}

}  // namespace harmolade
