#pragma once
// What the user plays, and for a guitarist which part: the song screen mutes that part's stem and shows
// the tab track that carries it first. The answers are stored under "player.instrument" and
// "player.guitarStyle" the moment the user gives them.

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include <QString>

#include "app/notation/TrackInfo.h"
#include "app/shell/Settings.h"

namespace harmolade {

// In the order every list of instruments shows them.
enum class Instrument { guitar, bass, drums, keys, vocals };
enum class GuitarStyle { acoustic, rhythm, lead };

inline constexpr std::array<Instrument, 5> allInstruments{Instrument::guitar, Instrument::bass, Instrument::drums,
                                                           Instrument::keys, Instrument::vocals};
inline constexpr std::array<GuitarStyle, 3> allGuitarStyles{GuitarStyle::acoustic, GuitarStyle::rhythm,
                                                             GuitarStyle::lead};

// "guitar", "bass", "drums", "keys" or "vocals"; any other text (the empty one too) gives none.
std::optional<Instrument> instrumentFromRaw(std::string_view raw);
// "acoustic", "rhythm" or "lead"; any other text gives none.
std::optional<GuitarStyle> guitarStyleFromRaw(std::string_view raw);

QString rawValue(Instrument instrument);
QString rawValue(GuitarStyle style);
// "Guitar", "Bass" …
QString displayName(Instrument instrument);
// The symbol of the icon table that draws the instrument.
QString iconSymbol(Instrument instrument);
// "Acoustic", "Electric rhythm", "Electric lead".
QString pickerLabel(GuitarStyle style);

// How well a track of a tab carries the instrument's part, 0 (not at all) to 5. The style counts only
// for guitar.
int score(Instrument instrument, const TrackInfo& track, std::optional<GuitarStyle> style);

// The id of the track that carries the part: the first of the best-scoring tracks, none when no track
// scores at least 1. A guitarist without a style gets none, since a guitar track cannot be told apart
// from the others without it.
std::optional<int> pickTrack(Instrument instrument, const std::vector<TrackInfo>& tracks,
                             std::optional<GuitarStyle> style);

namespace keys {
// The instrument's raw value; empty until the user answered (the song screen then assumes guitar).
inline const SettingKey<QString> playerInstrument{"player.instrument", QString()};
// "acoustic", "rhythm" or "lead"; empty when not chosen.
inline const SettingKey<QString> playerGuitarStyle{"player.guitarStyle", QString()};
}  // namespace keys

}  // namespace harmolade
