#pragma once
// The fixed configuration of the separation network. Its source names are the stem names of the
// whole system and, with ".caf", the stem file names.

#include <cstdint>
#include <string>
#include <vector>

namespace harmolade {

struct HTDemucsConfiguration {
    std::int64_t sampleRate = 0;  // Hz of the audio the network expects
    std::int64_t channels = 0;    // audio channels per source
    std::int64_t segment = 0;     // samples per channel in one network input
    std::int64_t hop = 0;         // STFT hop length
    std::int64_t fftSize = 0;     // STFT frame length, a power of two
    std::vector<std::string> sources;  // in the network's output order

    std::int64_t bins() const { return fftSize / 2; }
    std::int64_t frames() const { return (segment + hop - 1) / hop; }

    bool operator==(const HTDemucsConfiguration&) const = default;

    // "drums", "bass", "other", "vocals".
    static const HTDemucsConfiguration& fourStems();
    // The four, then "guitar", "piano".
    static const HTDemucsConfiguration& sixStems();
};

}  // namespace harmolade
