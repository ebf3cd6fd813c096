#pragma once
// A complex spectrogram of several independent signals (channels, or sources × channels), with the
// real and imaginary parts in separate arrays ordered by row, bin, frame (frame fastest).
//
// Packed, it is the network's spectrogram tensor [1, 2 · rows, bins, frames]: each row gives two
// consecutive blocks of bins · frames values, first its real part, then its imaginary part.

#include <cstdint>
#include <span>
#include <vector>

namespace harmolade {

struct ComplexSpectrogram {
    std::int64_t rows = 0;
    std::int64_t bins = 0;
    std::int64_t frames = 0;
    std::vector<float> real;  // rows · bins · frames
    std::vector<float> imag;

    ComplexSpectrogram() = default;
    ComplexSpectrogram(std::int64_t rows, std::int64_t bins, std::int64_t frames);  // all zero
    // The inverse of packed(); `packed` must hold exactly 2 · rows · bins · frames values.
    ComplexSpectrogram(std::span<const float> packed, std::int64_t rows, std::int64_t bins, std::int64_t frames);

    std::int64_t index(std::int64_t row, std::int64_t bin, std::int64_t frame) const {
        return (row * bins + bin) * frames + frame;
    }

    std::vector<float> packed() const;

    bool operator==(const ComplexSpectrogram&) const = default;
};

}  // namespace harmolade
