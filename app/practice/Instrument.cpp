#include "app/practice/Instrument.h"

namespace harmolade {

std::optional<Instrument> instrumentFromRaw(std::string_view raw) {
    if (raw == "guitar") return Instrument::guitar;
    if (raw == "bass") return Instrument::bass;
    if (raw == "drums") return Instrument::drums;
    if (raw == "keys") return Instrument::keys;
    if (raw == "vocals") return Instrument::vocals;
    return std::nullopt;
}

}  // namespace harmolade
