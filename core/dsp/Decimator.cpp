#include "core/dsp/Decimator.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace harmolade::Decimator {

namespace {

constexpr int centre = (tapCount - 1) / 2;  // 174
constexpr double cutoff = 0.47825;
constexpr double kaiserBeta = 12.26526;

// Modified Bessel function of the first kind, order 0, summed until a term adds no more than 1e-17
// of the running sum. Takes z²/4.
double besselI0(double quarterSquare) {
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1;; ++k) {
        term *= quarterSquare / (static_cast<double>(k) * static_cast<double>(k));
        sum += term;
        if (term <= 1e-17 * sum) return sum;
    }
}

std::array<float, tapCount> designTaps() {
    std::array<double, tapCount> h{};
    const double i0Beta = besselI0(37.6091507169);  // (β/2)²
    double total = 0.0;
    for (int i = 0; i < tapCount; ++i) {
        const double t = static_cast<double>(i - centre) * cutoff;
        const double ideal = t == 0.0 ? cutoff : cutoff * std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
        const double x = 2.0 * i / (tapCount - 1) - 1.0;
        const double z = kaiserBeta * std::sqrt(std::max(0.0, 1.0 - x * x));
        const double window = besselI0(z * z / 4.0) / i0Beta;
        h[static_cast<std::size_t>(i)] = ideal * window;
        total += ideal * window;
    }
    std::array<float, tapCount> result{};
    for (std::size_t i = 0; i < h.size(); ++i) result[i] = static_cast<float>(h[i] / total);
    return result;
}

}  // namespace

const std::array<float, tapCount>& taps() {
    static const std::array<float, tapCount> designed = designTaps();
    return designed;
}

std::vector<float> decimate(std::span<const float> samples, std::stop_token stop) {
    const std::size_t count = samples.size();
    if (count == 0) return {};
    const std::size_t outCount = (count + 1) / 2;
    const auto& h = taps();

    // Zero-padded input: out[n] = Σp buffer[2n + p]·h[p]. Split into its even and odd samples, each
    // output is two short filters over neighbouring samples, and as the taps are symmetric, samples
    // sharing a tap are added before the multiplication. The loops run over a fixed block of
    // consecutive outputs in a local accumulator, which the compiler vectorises.
    constexpr std::size_t block = 512;
    constexpr auto halfTaps = static_cast<std::size_t>(centre);  // 174
    constexpr std::size_t pairs = halfTaps / 2;                  // 87 pairs in each phase
    const std::size_t blocks = (outCount + block - 1) / block;
    const std::size_t phaseLength = blocks * block + halfTaps + 1;
    std::vector<float> even(phaseLength, 0.0F);
    std::vector<float> odd(phaseLength, 0.0F);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t b = i + halfTaps;
        (b % 2 == 0 ? even[b / 2] : odd[b / 2]) = samples[i];
    }

    std::vector<float> out(outCount);
    std::array<float, block> sum{};
    for (std::size_t start = 0; start < outCount; start += block) {
        if (stop.stop_requested()) break;
        const float* e = even.data() + start;
        const float* d = odd.data() + start;
        const float middle = h[halfTaps];
        for (std::size_t n = 0; n < block; ++n) sum[n] = e[n + pairs] * middle;
        for (std::size_t q = 0; q < pairs; ++q) {
            // Even taps 2q and 348 − 2q; odd taps 2q + 1 and 347 − 2q.
            const float he = h[2 * q];
            const float ho = h[2 * q + 1];
            const float* e1 = e + q;
            const float* e2 = e + halfTaps - q;
            const float* d1 = d + q;
            const float* d2 = d + halfTaps - 1 - q;
            for (std::size_t n = 0; n < block; ++n) sum[n] += (e1[n] + e2[n]) * he + (d1[n] + d2[n]) * ho;
        }
        std::copy_n(sum.begin(), std::min(block, outCount - start), out.begin() + static_cast<std::ptrdiff_t>(start));
    }
    return out;
}

}  // namespace harmolade::Decimator
