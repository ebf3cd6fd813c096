/*
 * Holds complex values as separate real and imaginary arrays and converts them to and from the
 * packed layout, where both parts of a row lie next to each other. Both directions work on whole
 * blocks of bins · frames values, because the order within a block is the same in either layout.
 */
#include "core/separation/ComplexSpectrogram.h"

#include <algorithm>

#include "core/Precondition.h"

namespace harmolade {

ComplexSpectrogram::ComplexSpectrogram(std::int64_t rows_, std::int64_t bins_, std::int64_t frames_)
    : rows(rows_), bins(bins_), frames(frames_) {
    HARMOLADE_PRECONDITION(rows >= 0 && bins >= 0 && frames >= 0);
    const auto count = static_cast<std::size_t>(rows * bins * frames);
    real.assign(count, 0.0F);
    imag.assign(count, 0.0F);
}

// The delegated constructor checks the dimensions and sizes both arrays first, so the copies below
// have room.
ComplexSpectrogram::ComplexSpectrogram(std::span<const float> packedValues, std::int64_t rows_, std::int64_t bins_,
                                       std::int64_t frames_)
    : ComplexSpectrogram(rows_, bins_, frames_) {
    const auto block = static_cast<std::size_t>(bins * frames);
    HARMOLADE_PRECONDITION(packedValues.size() == 2 * static_cast<std::size_t>(rows) * block);
    for (std::size_t r = 0; r < static_cast<std::size_t>(rows); ++r) {
        // With 2 rows, 2 bins and 3 frames a block is 6 values: row 1 reads its real part from
        // offset 12 and its imaginary part from 18, and writes both at offset 6.
        const auto from = packedValues.begin() + static_cast<std::ptrdiff_t>(2 * r * block);
        std::copy_n(from, block, real.begin() + static_cast<std::ptrdiff_t>(r * block));
        std::copy_n(from + static_cast<std::ptrdiff_t>(block), block, imag.begin() + static_cast<std::ptrdiff_t>(r * block));
    }
}

std::vector<float> ComplexSpectrogram::packed() const {
    const auto block = static_cast<std::size_t>(bins * frames);
    std::vector<float> out(2 * static_cast<std::size_t>(rows) * block);
    for (std::size_t r = 0; r < static_cast<std::size_t>(rows); ++r) {
        // Same offsets as in the unpacking constructor with source and target swapped; change both
        // together or the round trip breaks.
        const auto to = out.begin() + static_cast<std::ptrdiff_t>(2 * r * block);
        std::copy_n(real.begin() + static_cast<std::ptrdiff_t>(r * block), block, to);
        std::copy_n(imag.begin() + static_cast<std::ptrdiff_t>(r * block), block, to + static_cast<std::ptrdiff_t>(block));
    }
    return out;
}

}  // namespace harmolade
