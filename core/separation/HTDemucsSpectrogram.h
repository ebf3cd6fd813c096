#pragma once
// The short-time Fourier transform and its inverse exactly as the separation network expects them:
// reflection padding of 3 · hop / 2 samples on the left and up to a whole number of hops on the right,
// centred frames with the first two and last two dropped, a periodic Hann window, a 1/√N scale on the
// way in and √N on the way out, and the Nyquist bin left out.
//
// Calls on one object must not overlap: its FFT keeps work buffers.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/dsp/RealFFT.h"
#include "core/separation/ComplexSpectrogram.h"

namespace harmolade {

class HTDemucsSpectrogram {
public:
    // Without an FFT, the core's own (makeRealFFT) of size fftSize is made.
    HTDemucsSpectrogram(std::int64_t hop, std::int64_t fftSize, std::unique_ptr<RealFFT> fft = nullptr);

    std::int64_t hop() const { return hop_; }
    std::int64_t fftSize() const { return fftSize_; }
    const std::vector<float>& window() const { return window_; }

    // Left padding of the forward transform; the inverse skips it too.
    std::int64_t padding() const { return (hop_ / 2) * 3; }

    // `samples`: `channels` signals of `length` samples, planar. Rows = channels, bins = N/2,
    // frames = ceil(length / hop). Both paddings must be shorter than the signal.
    ComplexSpectrogram stft(std::span<const float> samples, std::int64_t channels, std::int64_t length);
    // rows · length samples, planar by row. The spectrogram must have N/2 bins.
    std::vector<float> istft(const ComplexSpectrogram& spectrogram, std::int64_t length);

private:
    std::int64_t hop_;
    std::int64_t fftSize_;
    std::unique_ptr<RealFFT> fft_;
    std::vector<float> window_;
    std::vector<float> windowSquared_;
};

}  // namespace harmolade
