// Fuzz target: analysis.json, the beats, chords and tuning of a song.

#include <cstddef>
#include <cstdint>

#include "core/analysis/SongAnalysis.h"
#include "tests/fuzz/RoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    harmolade::fuzz::checkRoundTrip(harmolade::fuzz::textOf(data, size), harmolade::decodeSongAnalysis,
                                    harmolade::encodeSongAnalysis);
    return 0;
}
