#pragma once
// RealFFT on FFTW in single precision. Plans are made once per size, under a lock because FFTW's
// planner is not thread-safe, and shared by every object of that size through FFTW's new-array
// execute calls; each object runs them on its own aligned work buffers.

#include <cstdint>
#include <memory>

#include "core/dsp/RealFFT.h"

namespace harmolade {

namespace detail {
struct FftwPlans;
struct AlignedFloatFree {
    void operator()(float* p) const;
};
}  // namespace detail

class FftwRealFFT final : public RealFFT {
public:
    explicit FftwRealFFT(std::int64_t size);
    ~FftwRealFFT() override;
    FftwRealFFT(const FftwRealFFT&) = delete;
    FftwRealFFT& operator=(const FftwRealFFT&) = delete;

    std::int64_t size() const override { return size_; }
    void forward(const float* input, float* real, float* imag) override;
    void inverse(const float* real, const float* imag, float* output) override;

private:
    std::int64_t size_;
    const detail::FftwPlans* plans_;
    std::unique_ptr<float, detail::AlignedFloatFree> samples_;   // size_ floats
    std::unique_ptr<float, detail::AlignedFloatFree> spectrum_;  // size_/2 + 1 interleaved complex values
};

}  // namespace harmolade
