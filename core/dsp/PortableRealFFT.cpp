/*
 * Computes a real transform and its inverse through one in-place complex transform of the same
 * length. The constructor builds the permutation and the cosine and sine tables once. Both
 * directions fill the shared work arrays re_ and im_, call transform, then narrow the result to
 * float. They overwrite those arrays, so nothing carries over from one call to the next.
 */
#include "core/dsp/PortableRealFFT.h"

#include <cmath>
#include <utility>

namespace harmolade {

PortableRealFFT::PortableRealFFT(std::int64_t size) : size_(size) {
    requireRealFFTSize(size);
    const auto n = static_cast<std::size_t>(size);
    int bits = 0;
    while ((std::int64_t{1} << bits) < size) ++bits;
    // Entry i holds i with its low bits in reverse order: for size 8, bits is 3, so 1 (001) maps
    // to 4 (100) and 3 (011) to 6 (110).
    bitReversed_.resize(n);
    for (std::int64_t i = 0; i < size; ++i) {
        std::int64_t reversed = 0;
        for (int b = 0; b < bits; ++b) reversed |= ((i >> b) & 1) << (bits - 1 - b);
        bitReversed_[static_cast<std::size_t>(i)] = reversed;
    }
    cosTable_.resize(n / 2);
    sinTable_.resize(n / 2);
    for (std::size_t k = 0; k < n / 2; ++k) {
        // The negative angle gives the forward direction; for size 8, k = 2 is a quarter turn, so
        // the cosine is about 0 and the sine -1.
        const double angle = static_cast<double>(k) * -6.283185307179586 / static_cast<double>(size);
        cosTable_[k] = std::cos(angle);
        sinTable_[k] = std::sin(angle);
    }
    re_.assign(n, 0.0);
    im_.assign(n, 0.0);
}

void PortableRealFFT::transform() {
    const std::int64_t n = size_;
    double* re = re_.data();
    double* im = im_.data();
    for (std::int64_t i = 0; i < n; ++i) {
        const std::int64_t j = bitReversed_[static_cast<std::size_t>(i)];
        // Reversal is its own inverse, so each pair is met twice; without this test the second
        // swap would undo the first.
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    for (std::int64_t len = 2; len <= n; len *= 2) {
        const std::int64_t half = len / 2;
        // Shorter stages stride through the full-size tables: with n = 8 and len = 4, step is 2,
        // so j = 1 reads entry 2.
        const std::int64_t step = n / len;
        for (std::int64_t s = 0; s < n; s += len) {
            for (std::int64_t j = 0; j < half; ++j) {
                const double wr = cosTable_[static_cast<std::size_t>(j * step)];
                const double wi = sinTable_[static_cast<std::size_t>(j * step)];
                const std::int64_t a = s + j;
                const std::int64_t b = a + half;
                const double tr = wr * re[b] - wi * im[b];
                const double ti = wi * re[b] + wr * im[b];
                // The b half is written first because both results need the old value at a.
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] = re[a] + tr;
                im[a] = im[a] + ti;
            }
        }
    }
}

void PortableRealFFT::forward(const float* input, float* real, float* imag) {
    for (std::int64_t i = 0; i < size_; ++i) {
        re_[static_cast<std::size_t>(i)] = input[i];
        im_[static_cast<std::size_t>(i)] = 0.0;
    }
    transform();
    for (std::int64_t k = 0; k <= size_ / 2; ++k) {
        real[k] = static_cast<float>(re_[static_cast<std::size_t>(k)]);
        imag[k] = static_cast<float>(im_[static_cast<std::size_t>(k)]);
    }
}

void PortableRealFFT::inverse(const float* real, const float* imag, float* output) {
    const std::int64_t half = size_ / 2;
    // A forward transform of the conjugated spectrum, conjugated back: the output is real, so the
    // last conjugation only touches the imaginary parts, which are dropped.
    for (std::int64_t k = 0; k <= half; ++k) {
        re_[static_cast<std::size_t>(k)] = real[k];
        im_[static_cast<std::size_t>(k)] = -static_cast<double>(imag[k]);
    }
    im_[0] = 0.0;
    im_[static_cast<std::size_t>(half)] = 0.0;
    // Bins above the middle follow from the symmetry of a real signal's spectrum: for size 8, bin
    // 5 is bin 3 with its imaginary part negated.
    for (std::int64_t k = half + 1; k < size_; ++k) {
        re_[static_cast<std::size_t>(k)] = re_[static_cast<std::size_t>(size_ - k)];
        im_[static_cast<std::size_t>(k)] = -im_[static_cast<std::size_t>(size_ - k)];
    }
    transform();
    const double scale = 1.0 / static_cast<double>(size_);
    for (std::int64_t n = 0; n < size_; ++n) output[n] = static_cast<float>(re_[static_cast<std::size_t>(n)] * scale);
}

}  // namespace harmolade
