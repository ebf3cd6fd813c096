// Fuzz target: words.json, the timed words of a song, and the steps that prepare them for display.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/words/SongWords.h"
#include "tests/fuzz/RoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = harmolade::fuzz::textOf(data, size);
    harmolade::fuzz::checkRoundTrip(text, harmolade::decodeSongWords, harmolade::encodeSongWords);
    auto words = harmolade::decodeSongWords(text);
    if (words) {
        (void)words->hasHiddenSwearWords();
        (void)words->fillingExplicit(words->words).showingSwearWords(true);
        (void)words->applying({});
    }
    return 0;
}
