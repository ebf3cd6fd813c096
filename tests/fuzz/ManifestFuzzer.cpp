// Fuzz target: manifest.json inside a song file.

#include <cstddef>
#include <cstdint>

#include "shared/songfile/SongBundleManifest.h"
#include "tests/fuzz/RoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace harmolade;
    // toJson gives a JSON value, so the lambda turns it into the text that decodeManifest reads
    // again for the comparison.
    fuzz::checkRoundTrip(fuzz::textOf(data, size), SongBundle::decodeManifest,
                         [](const SongBundle::Manifest& manifest) { return json::encodeJson(SongBundle::toJson(manifest)); });
    return 0;
}
