// Fuzz target: song.json as a song folder holds it, with every record it nests.

#include <cstddef>
#include <cstdint>

#include "shared/Song.h"
#include "tests/fuzz/RoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    harmolade::fuzz::checkRoundTrip(harmolade::fuzz::textOf(data, size), harmolade::decodeSong,
                                    [](const harmolade::Song& song) { return harmolade::encodeSong(song); });
    return 0;
}
