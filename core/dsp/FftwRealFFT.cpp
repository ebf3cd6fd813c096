#include "core/dsp/FftwRealFFT.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <new>

#include <fftw3.h>

#include "core/Precondition.h"

namespace harmolade {

namespace {

// Every buffer a plan runs on has this alignment, so FFTW's new-array execute calls accept any
// object's buffers for the plan made on another's.
constexpr std::align_val_t bufferAlignment{64};

float* allocateAligned(std::int64_t count) {
    return static_cast<float*>(::operator new(static_cast<std::size_t>(count) * sizeof(float), bufferAlignment));
}

fftwf_complex* asComplex(float* p) { return reinterpret_cast<fftwf_complex*>(p); }

// The copies between the caller's buffers and ours, written so the compiler may vectorise them:
// the caller's buffers never overlap the object's own.
void split(const float* __restrict spectrum, float* __restrict real, float* __restrict imag, std::int64_t bins) {
    for (std::int64_t k = 0; k < bins; ++k) {
        real[k] = spectrum[2 * k];
        imag[k] = spectrum[2 * k + 1];
    }
}

void interleave(const float* __restrict real, const float* __restrict imag, float* __restrict spectrum,
                std::int64_t bins) {
    for (std::int64_t k = 0; k < bins; ++k) {
        spectrum[2 * k] = real[k];
        spectrum[2 * k + 1] = imag[k];
    }
}

void scaled(const float* __restrict samples, float scale, float* __restrict output, std::int64_t count) {
    for (std::int64_t n = 0; n < count; ++n) output[n] = samples[n] * scale;
}

}  // namespace

namespace detail {

void AlignedFloatFree::operator()(float* p) const { ::operator delete(p, bufferAlignment); }

struct FftwPlans {
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
};

}  // namespace detail

namespace {

// FFTW_ESTIMATE: planning is quick and does not depend on timing, so results are the same from run
// to run. Plans live for the rest of the process.
const detail::FftwPlans* plansFor(std::int64_t size, std::mutex& lock,
                                  std::map<std::int64_t, detail::FftwPlans>& plans) {
    const std::lock_guard guard(lock);
    auto found = plans.find(size);
    if (found != plans.end()) return &found->second;

    const std::unique_ptr<float, detail::AlignedFloatFree> samples(allocateAligned(size));
    const std::unique_ptr<float, detail::AlignedFloatFree> spectrum(allocateAligned(size + 2));
    const int n = static_cast<int>(size);
    detail::FftwPlans made;
    made.forward = fftwf_plan_dft_r2c_1d(n, samples.get(), asComplex(spectrum.get()), FFTW_ESTIMATE);
    made.inverse = fftwf_plan_dft_c2r_1d(n, asComplex(spectrum.get()), samples.get(), FFTW_ESTIMATE);
    HARMOLADE_PRECONDITION(made.forward != nullptr && made.inverse != nullptr);
    return &plans.emplace(size, made).first->second;
}

}  // namespace

FftwRealFFT::FftwRealFFT(std::int64_t size) : size_(size) {
    requireRealFFTSize(size);
    HARMOLADE_PRECONDITION(size <= (std::int64_t{1} << 30));
    static std::mutex lock;
    static auto* plans = new std::map<std::int64_t, detail::FftwPlans>();  // never freed: shared by every object
    plans_ = plansFor(size, lock, *plans);
    samples_.reset(allocateAligned(size));
    spectrum_.reset(allocateAligned(size + 2));
    std::fill_n(samples_.get(), size, 0.0F);
    std::fill_n(spectrum_.get(), size + 2, 0.0F);
}

FftwRealFFT::~FftwRealFFT() = default;

void FftwRealFFT::forward(const float* input, float* real, float* imag) {
    const std::int64_t half = size_ / 2;
    float* samples = samples_.get();
    float* spectrum = spectrum_.get();
    std::copy_n(input, size_, samples);
    fftwf_execute_dft_r2c(plans_->forward, samples, asComplex(spectrum));
    split(spectrum, real, imag, half + 1);
    imag[0] = 0.0F;
    imag[half] = 0.0F;
}

void FftwRealFFT::inverse(const float* real, const float* imag, float* output) {
    const std::int64_t half = size_ / 2;
    float* samples = samples_.get();
    float* spectrum = spectrum_.get();
    interleave(real, imag, spectrum, half + 1);
    spectrum[1] = 0.0F;
    spectrum[2 * half + 1] = 0.0F;
    fftwf_execute_dft_c2r(plans_->inverse, asComplex(spectrum), samples);
    scaled(samples, 1.0F / static_cast<float>(size_), output, size_);
}

void requireRealFFTSize(std::int64_t size) { HARMOLADE_PRECONDITION(size >= 2 && (size & (size - 1)) == 0); }

std::unique_ptr<RealFFT> makeRealFFT(std::int64_t size) { return std::make_unique<FftwRealFFT>(size); }

}  // namespace harmolade
