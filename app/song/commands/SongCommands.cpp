/*
 * Finds the name to show for a stored instrument value, falling back to guitar.
 */
#include "app/song/commands/SongCommands.h"

#include "app/practice/Instrument.h"

namespace harmolade {

QString SongCommands::partName(const std::string& instrument) {
    return displayName(instrumentFromRaw(instrument).value_or(Instrument::guitar));
}

}  // namespace harmolade
