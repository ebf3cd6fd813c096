#pragma once
// The manifest of a song file (manifest.json): its format, the song, the stems inside and who wrote it.

#include <cstdint>
#include <map>
#include <string>

#include "core/Date.h"
#include "core/JsonCoding.h"
#include "core/Uuid.h"

namespace harmolade::SongBundle {

struct Manifest {
    std::int64_t format = 0;
    Uuid songID;
    std::map<std::string, std::string> stems;  // stem name → path inside the song file
    std::int64_t sampleRate = 0;
    std::string createdBy;
    Date createdAt;

    bool operator==(const Manifest&) const = default;
};

json::OrderedJson toJson(const Manifest& manifest);
// All six keys are required, each of its kind; other keys are ignored. Throws json::JsonDecodeError.
Manifest manifestFromJson(const json::Json& object);
// The manifest in manifest.json text, or the decoding error.
Result<Manifest> decodeManifest(std::string_view text);

}  // namespace harmolade::SongBundle
