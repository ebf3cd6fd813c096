#pragma once
// What the user plays. It picks the stem that carries the user's part and the tab track to show.
//
// Only the instrument and its settings keys so far; choosing a track and the question that asks the
// user come with the instrument picker.

#include <optional>
#include <string_view>

#include <QString>

#include "app/shell/Settings.h"

namespace harmolade {

enum class Instrument { guitar, bass, drums, keys, vocals };

// "guitar", "bass", "drums", "keys" or "vocals"; any other text gives none.
std::optional<Instrument> instrumentFromRaw(std::string_view raw);

namespace keys {
// The instrument's raw value; empty until the user answered (the song screen then assumes guitar).
inline const SettingKey<QString> playerInstrument{"player.instrument", QString()};
// "acoustic", "rhythm" or "lead"; empty when not chosen.
inline const SettingKey<QString> playerGuitarStyle{"player.guitarStyle", QString()};
}  // namespace keys

}  // namespace harmolade
