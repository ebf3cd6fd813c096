#pragma once
// Tab tracks of a five-piece band, for the tests that pick the player's track.

#include <optional>
#include <vector>

#include <QString>

#include "app/notation/TrackInfo.h"

namespace harmolade::test {

inline TrackInfo track(int id, const char* name, std::vector<int> tuning = {}, std::optional<int> program = std::nullopt,
                       bool percussion = false) {
    return TrackInfo{id, QString::fromUtf8(name), percussion, std::move(tuning), program};
}

inline const std::vector<int> kSixStrings{64, 59, 55, 50, 45, 40};

// Vocals, Rhythm Guitar (program 29), Lead Guitar (program 30), Bass (lowest 28), Drums.
inline std::vector<TrackInfo> band() {
    return {track(0, "Vocals"), track(1, "Rhythm Guitar", kSixStrings, 29), track(2, "Lead Guitar", kSixStrings, 30),
            track(3, "Bass", {43, 38, 33, 28}), track(4, "Drums", {}, std::nullopt, true)};
}

}  // namespace harmolade::test
