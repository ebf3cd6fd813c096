#pragma once
// One track of the loaded tab, as the notation page lists it.

#include <optional>
#include <vector>

#include <QString>

#include "core/JsonCoding.h"

namespace harmolade {

struct TrackInfo {
    int id = 0;                // the page's track index
    QString name;              // "Track " and index + 1 when the page gives none
    bool isPercussion = false;
    std::vector<int> tuning;   // MIDI notes of the strings, highest first; empty for unstringed tracks
    std::optional<int> program;

    bool operator==(const TrackInfo&) const = default;

    // A track object of the page's "loaded" message; none without an integer "index".
    static std::optional<TrackInfo> fromPage(const json::Json& object);
};

}  // namespace harmolade
