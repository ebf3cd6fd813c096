#pragma once
// Real FFT of a power-of-two block of 32-bit float samples, with a fixed scaling:
// forward is the plain unscaled sum X[k] = Σ x[n]·e^(−2πi·k·n/N), k = 0 … N/2, in separate real and
// imaginary arrays; inverse takes such a half spectrum back to N samples, dividing by N, and ignores
// the imaginary parts of bins 0 and N/2. Buffers belong to the caller; calls allocate nothing.
// An object keeps work buffers: use it from one thread at a time.

#include <cstdint>
#include <memory>

namespace harmolade {

class RealFFT {
public:
    virtual ~RealFFT() = default;

    virtual std::int64_t size() const = 0;
    // size() samples in; size()/2 + 1 values out in each of real and imag.
    virtual void forward(const float* input, float* real, float* imag) = 0;
    // size()/2 + 1 values in each of real and imag; size() samples out.
    virtual void inverse(const float* real, const float* imag, float* output) = 0;

protected:
    RealFFT() = default;
    RealFFT(const RealFFT&) = default;
    RealFFT& operator=(const RealFFT&) = default;
};

// The implementation every user of the core takes (FFTW).
std::unique_ptr<RealFFT> makeRealFFT(std::int64_t size);

// A transform length must be a power of two, at least 2; anything else stops the program.
void requireRealFFTSize(std::int64_t size);

}  // namespace harmolade
