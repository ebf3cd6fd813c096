#pragma once
// What the user plays. It picks the stem that carries the user's part and the tab track to show.
//
// The question that asks the user comes with the instrument picker.

#include <optional>
#include <string_view>
#include <vector>

#include <QString>

#include "app/notation/TrackInfo.h"
#include "app/shell/Settings.h"

namespace harmolade {

enum class Instrument { guitar, bass, drums, keys, vocals };

// "guitar", "bass", "drums", "keys" or "vocals"; any other text gives none.
std::optional<Instrument> instrumentFromRaw(std::string_view raw);

enum class GuitarStyle { acoustic, rhythm, lead };

// "acoustic", "rhythm" or "lead"; any other text gives none.
std::optional<GuitarStyle> guitarStyleFromRaw(std::string_view raw);

// How well a tab track carries the instrument's part, 0 (not at all) to 5, from its name, whether it
// is percussion, its strings and its General MIDI program. The style counts only for guitar.
int score(Instrument instrument, const TrackInfo& track, std::optional<GuitarStyle> style);

// The id of the best-scoring track (the first of equals), or none when no track scores at least 1.
// A guitarist who has not said what style they play gets none.
std::optional<int> pickTrack(Instrument instrument, const std::vector<TrackInfo>& tracks,
                             std::optional<GuitarStyle> style);

namespace keys {
// The instrument's raw value; empty until the user answered (the song screen then assumes guitar).
inline const SettingKey<QString> playerInstrument{"player.instrument", QString()};
// "acoustic", "rhythm" or "lead"; empty when not chosen.
inline const SettingKey<QString> playerGuitarStyle{"player.guitarStyle", QString()};
}  // namespace keys

}  // namespace harmolade
