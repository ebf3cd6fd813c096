#pragma once
// RealFFT in plain double-precision arithmetic (iterative radix-2), depending on nothing but the
// standard maths library. The application uses FftwRealFFT; this one is the reference it is checked
// against.

#include <cstdint>
#include <vector>

#include "core/dsp/RealFFT.h"

namespace harmolade {

class PortableRealFFT final : public RealFFT {
public:
    explicit PortableRealFFT(std::int64_t size);

    std::int64_t size() const override { return size_; }
    void forward(const float* input, float* real, float* imag) override;
    void inverse(const float* real, const float* imag, float* output) override;

private:
    void transform();

    std::int64_t size_;
    std::vector<std::int64_t> bitReversed_;
    std::vector<double> cosTable_;
    std::vector<double> sinTable_;
    std::vector<double> re_;
    std::vector<double> im_;
};

}  // namespace harmolade
