/*
 * Turns planar audio into a spectrogram of windowed frames and back again by overlap-add. The
 * forward transform pads the signal by reflection, cuts frames one hop apart and stores their
 * bins; the inverse windows each frame a second time, sums them and divides by the summed squared
 * windows. Both directions rely on the same padding and the same shift of two frames, so a change
 * to the geometry of one has to be matched in the other. The constructor fixes the hop, the FFT
 * and the window tables they share.
 */
#include "core/separation/HTDemucsSpectrogram.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/Precondition.h"

namespace harmolade {

HTDemucsSpectrogram::HTDemucsSpectrogram(std::int64_t hop, std::int64_t fftSize, std::unique_ptr<RealFFT> fft)
    : hop_(hop), fftSize_(fftSize), fft_(std::move(fft)) {
    requireRealFFTSize(fftSize);
    // A hop of 1 would make padding() 0, and the last stft frame, which starts two hops late,
    // would then read one sample past the padded buffer.
    HARMOLADE_PRECONDITION(hop >= 2);
    if (!fft_) fft_ = makeRealFFT(fftSize);
    // The frame and bin buffers are sized from fftSize, so an FFT handed in with another size
    // would not fit them.
    HARMOLADE_PRECONDITION(fft_->size() == fftSize);
    window_.resize(static_cast<std::size_t>(fftSize));
    windowSquared_.resize(window_.size());
    for (std::size_t i = 0; i < window_.size(); ++i) {
        // Dividing by N rather than N − 1 makes the window periodic: N = 4 gives 0, 0.5, 1, 0.5.
        window_[i] = static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) /
                                                              static_cast<double>(fftSize)));
        windowSquared_[i] = window_[i] * window_[i];
    }
}

// With hop 1024 and 10000 samples, pad is 1536, frames is 10 and right is 1536 + 10240 − 10000 =
// 1776. Frame f is centred on sample (f + 2) · hop − pad, which is 512 for frame 0, the middle of
// its hop.
ComplexSpectrogram HTDemucsSpectrogram::stft(std::span<const float> samples, std::int64_t channels, std::int64_t length) {
    const std::int64_t n = fftSize_;
    const std::int64_t half = n / 2;
    const std::int64_t pad = padding();
    const std::int64_t frames = (length + hop_ - 1) / hop_;
    const std::int64_t right = pad + frames * hop_ - length;
    HARMOLADE_PRECONDITION(channels >= 0 && length > 0);
    HARMOLADE_PRECONDITION(static_cast<std::int64_t>(samples.size()) == channels * length);
    // mirror folds an index only once, so a padding as long as the signal would still land outside
    // it.
    HARMOLADE_PRECONDITION(std::max(pad, right) < length);
    const std::int64_t padded = length + pad + right;
    HARMOLADE_PRECONDITION(padded > half);  // the centre padding reflects inside the padded signal

    // Mirror reflection that does not repeat the edge sample.
    auto mirror = [length](std::int64_t t) { return t < 0 ? -t : (t >= length ? 2 * length - 2 - t : t); };
    const float scale = 1.0F / std::sqrt(static_cast<float>(n));

    ComplexSpectrogram out(channels, half, frames);
    std::vector<float> buffer(static_cast<std::size_t>(padded + n));
    std::vector<float> frameBuffer(static_cast<std::size_t>(n));
    std::vector<float> realBuffer(static_cast<std::size_t>(half + 1));
    std::vector<float> imagBuffer(static_cast<std::size_t>(half + 1));
    float* frame = frameBuffer.data();
    float* real = realBuffer.data();
    float* imag = imagBuffer.data();
    const float* window = window_.data();
    for (std::int64_t c = 0; c < channels; ++c) {
        const float* x = samples.data() + c * length;
        float* b = buffer.data();
        // The signal is written from b[half] on to leave room for the centre padding. For length
        // 5, mirror takes −1 to 1 and 5 to 3.
        for (std::int64_t j = 0; j < padded; ++j) b[half + j] = x[mirror(j - pad)];
        // This second reflection reads only the padded signal written above, so neither end
        // depends on what the other has filled in.
        for (std::int64_t j = 0; j < half; ++j) {
            b[half - 1 - j] = b[half + 1 + j];
            b[half + padded + j] = b[half + padded - 2 - j];
        }
        for (std::int64_t f = 0; f < frames; ++f) {
            // The first two frames of the padded signal are skipped.
            const float* in = b + (f + 2) * hop_;
            for (std::int64_t k = 0; k < n; ++k) frame[k] = in[k] * window[k] * scale;
            fft_->forward(frame, real, imag);
            float* toReal = out.real.data() + out.index(c, 0, f);
            float* toImag = out.imag.data() + out.index(c, 0, f);
            // The frames of one bin lie next to each other in the output, hence the stride of
            // frames between bins.
            for (std::int64_t bin = 0; bin < half; ++bin) {
                toReal[bin * frames] = real[bin];
                toImag[bin * frames] = imag[bin];
            }
        }
    }
    return out;
}

std::vector<float> HTDemucsSpectrogram::istft(const ComplexSpectrogram& spectrogram, std::int64_t length) {
    const std::int64_t n = fftSize_;
    const std::int64_t half = n / 2;
    HARMOLADE_PRECONDITION(spectrogram.bins == half);
    HARMOLADE_PRECONDITION(spectrogram.real.size() == static_cast<std::size_t>(spectrogram.rows * half * spectrogram.frames) &&
                           spectrogram.imag.size() == spectrogram.real.size());
    HARMOLADE_PRECONDITION(length >= 0);
    const std::int64_t frames = spectrogram.frames;
    const std::int64_t slots = frames + 4;  // two empty slots on each side count in the envelope
    // The last slot starts at (frames + 3) · hop and is n long: n = 4096, hop = 1024 and 2 frames
    // give 5120 + 4096 = 9216.
    const std::int64_t total = n + hop_ * (frames + 3);
    // Where stft's buffer holds the first input sample, behind the centre and the left padding.
    const std::int64_t offset = half + padding();
    const float scale = std::sqrt(static_cast<float>(n));

    std::vector<float> envelopeBuffer(static_cast<std::size_t>(total), 0.0F);
    float* envelope = envelopeBuffer.data();
    for (std::int64_t t = 0; t < slots; ++t)
        for (std::int64_t k = 0; k < n; ++k) envelope[t * hop_ + k] += windowSquared_[static_cast<std::size_t>(k)];

    std::vector<float> out(static_cast<std::size_t>(spectrogram.rows * length), 0.0F);
    std::vector<float> sumBuffer(static_cast<std::size_t>(total));
    std::vector<float> realBuffer(static_cast<std::size_t>(half + 1));
    std::vector<float> imagBuffer(static_cast<std::size_t>(half + 1));
    std::vector<float> frameBuffer(static_cast<std::size_t>(n));
    float* sum = sumBuffer.data();
    float* real = realBuffer.data();
    float* imag = imagBuffer.data();
    float* frame = frameBuffer.data();
    const float* window = window_.data();
    for (std::int64_t r = 0; r < spectrogram.rows; ++r) {
        // The buffer is shared by the rows, so the sum of the previous one has to go first.
        std::fill(sumBuffer.begin(), sumBuffer.end(), 0.0F);
        for (std::int64_t f = 0; f < frames; ++f) {
            const float* fromReal = spectrogram.real.data() + spectrogram.index(r, 0, f);
            const float* fromImag = spectrogram.imag.data() + spectrogram.index(r, 0, f);
            for (std::int64_t bin = 0; bin < half; ++bin) {
                real[bin] = fromReal[bin * frames];
                imag[bin] = fromImag[bin * frames];
            }
            real[half] = 0.0F;  // no Nyquist bin
            imag[half] = 0.0F;
            fft_->inverse(real, imag, frame);
            float* to = sum + (f + 2) * hop_;
            for (std::int64_t k = 0; k < n; ++k) to[k] += frame[k] * window[k] * scale;
        }
        float* row = out.data() + r * length;
        for (std::int64_t j = 0; j < length; ++j) {
            const std::int64_t i = offset + j;
            if (i >= total) break;  // past the overlap-add buffer: stays 0
            // The division undoes the two windowings. Where the windows add up to almost nothing
            // the sample stays 0 instead of blowing up.
            if (envelope[i] > 1e-11F) row[j] = sum[i] / envelope[i];
        }
    }
    return out;
}

}  // namespace harmolade
