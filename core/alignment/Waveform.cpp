#include "core/alignment/Waveform.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "core/audio/AudioFileDecoder.h"
#include "core/audio/StemFile.h"

namespace harmolade {

namespace {

constexpr double kLowestRate = 100;      // under this a hop would hold no frame
constexpr double kHighestRate = 1e9;     // far above any real rate; keeps the hop arithmetic exact
constexpr std::int64_t kHopsPerRead = 100;  // about a second a read of a stem
// A read never takes more samples than this, whatever channel count or rate a header states.
constexpr std::int64_t kMaxSamplesPerRead = std::int64_t{1} << 20;
constexpr std::size_t kBlock = 30;       // levels per block of the loudness window (0.3 s)
constexpr std::size_t kBlocksAround = 5;  // blocks each side of a level's own
constexpr float kFloorOfPeak = 0.05F;
constexpr float kCurve = 2.2F;
constexpr float kRise = 0.08F;
constexpr std::size_t kSpacing = 7;     // frames within which a later, stronger candidate replaces

// The largest finite magnitude among `count` samples, at least `from`. NaN and infinities, which
// only a damaged file holds, count as silence.
float loudest(const float* samples, std::size_t count, float from) {
    constexpr float kLargest = std::numeric_limits<float>::max();
    float peak = from;
    for (std::size_t i = 0; i < count; ++i) {
        const float v = std::fabs(samples[i]);
        peak = (v > peak && v <= kLargest) ? v : peak;
    }
    return peak;
}

// Reads interleaved blocks from `read(buffer, frames)` (frames read, 0 at the end, negative on a read
// error) and keeps the loudest sample of every hop. One buffer serves the whole file.
template <class Read>
std::optional<std::vector<float>> hopPeaks(double sampleRate, int channels, std::int64_t hopsPerRead, Read&& read) {
    if (channels < 1 || !(sampleRate >= kLowestRate && sampleRate <= kHighestRate)) return std::nullopt;
    const auto hop = static_cast<std::int64_t>(sampleRate / 100);
    const std::int64_t blockFrames = std::max<std::int64_t>(1, std::min(hopsPerRead * hop, kMaxSamplesPerRead / channels));
    std::vector<float> buffer(static_cast<std::size_t>(blockFrames * channels));
    const auto stride = static_cast<std::size_t>(channels);

    std::vector<float> levels;
    float peak = 0;
    std::int64_t inHop = 0;  // frames of the current hop seen so far
    for (;;) {
        const std::int64_t got = read(buffer.data(), blockFrames);
        if (got <= 0) break;  // the end, or a damaged stretch: keep what was read
        std::int64_t done = 0;
        while (done < got) {
            // Hops run on across reads, so level k stays at k hops whatever a read returned.
            const std::int64_t take = std::min(hop - inHop, got - done);
            peak = loudest(buffer.data() + static_cast<std::size_t>(done) * stride,
                           static_cast<std::size_t>(take) * stride, peak);
            done += take;
            inHop += take;
            if (inHop == hop) {
                levels.push_back(peak);
                peak = 0;
                inHop = 0;
            }
        }
    }
    if (inHop > 0) levels.push_back(peak);  // the last hop may be shorter
    return levels;
}

bool isStemFile(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".caf";
}

std::optional<std::vector<float>> stemEnvelope(const std::filesystem::path& file) {
    auto reader = StemFileReader::open(file);
    if (!reader) return std::nullopt;
    return hopPeaks(reader->format().sampleRate, reader->format().channels, kHopsPerRead, [&](float* out, std::int64_t frames) {
        const auto got = reader->readInterleaved(out, frames);
        return got ? *got : std::int64_t{-1};
    });
}

std::optional<std::vector<float>> decodedEnvelope(const std::filesystem::path& file) {
    auto decoder = AudioFileDecoder::openAsStored(file);
    if (!decoder) return std::nullopt;
    // A decode error loses the whole read it happens in, so the decoder is read a hop at a time.
    return hopPeaks(decoder->sampleRate(), decoder->channels(), 1, [&](float* out, std::int64_t frames) {
        const auto got = decoder->read(out, frames);
        return got ? *got : std::int64_t{-1};
    });
}

}  // namespace

std::optional<std::vector<float>> Waveform::envelope(const std::filesystem::path& file) {
    if (isStemFile(file)) {
        // libsndfile refuses some damaged CAF files that FFmpeg still reads up to the damage.
        if (auto levels = stemEnvelope(file)) return levels;
    }
    return decodedEnvelope(file);
}

std::vector<float> Waveform::normalized(std::span<const float> raw) {
    const std::size_t n = raw.size();
    if (n == 0) return {};
    const std::size_t blocks = (n + kBlock - 1) / kBlock;
    std::vector<float> blockPeak(blocks, 0.0F);
    for (std::size_t b = 0; b < blocks; ++b)
        blockPeak[b] = *std::max_element(raw.begin() + static_cast<std::ptrdiff_t>(b * kBlock),
                                         raw.begin() + static_cast<std::ptrdiff_t>(std::min(b * kBlock + kBlock, n)));
    const float peak = *std::max_element(blockPeak.begin(), blockPeak.end());
    const float floor = kFloorOfPeak * peak;

    std::vector<float> levels(n);
    for (std::size_t b = 0; b < blocks; ++b) {
        // Every level of a block shares its window of blocks.
        const std::size_t first = b >= kBlocksAround ? b - kBlocksAround : 0;
        const std::size_t last = std::min(b + kBlocksAround, blocks - 1);
        const float local = *std::max_element(blockPeak.begin() + static_cast<std::ptrdiff_t>(first),
                                              blockPeak.begin() + static_cast<std::ptrdiff_t>(last) + 1);
        const float divisor = std::max(local, floor);
        for (std::size_t k = b * kBlock; k < std::min(b * kBlock + kBlock, n); ++k)
            levels[k] = std::pow(std::min(raw[k] / divisor, 1.0F), kCurve);
    }
    return levels;
}

std::vector<double> Waveform::attacksIn(std::span<const float> levels) {
    const std::size_t n = levels.size();
    if (n < 4) return {};
    std::vector<float> flux(n, 0.0F);
    for (std::size_t i = 2; i < n; ++i) flux[i] = std::max(0.0F, levels[i] - levels[i - 2]);

    std::vector<std::size_t> chosen;
    for (std::size_t i = 1; i + 1 < n; ++i) {
        // The last frame of a run of equal rises is the candidate.
        if (!(flux[i] > kRise && flux[i] >= flux[i - 1] && flux[i] > flux[i + 1])) continue;
        if (chosen.empty() || i - chosen.back() > kSpacing) {
            chosen.push_back(i);
        } else if (flux[i] > flux[chosen.back()]) {
            chosen.back() = i;
        }
    }
    std::vector<double> times;
    times.reserve(chosen.size());
    // A frame's flux measures the rise around the frame before it.
    for (const std::size_t i : chosen) times.push_back(static_cast<double>(i - 1) / kLevelsPerSecond);
    return times;
}

std::optional<Waveform> Waveform::load(const std::vector<std::filesystem::path>& files) {
    std::vector<float> merged;
    for (const auto& file : files) {
        auto levels = envelope(file);
        if (!levels) continue;
        if (merged.empty()) {
            merged = std::move(*levels);
            continue;
        }
        // Files of one song differ in length by a few frames at most: the shorter decides.
        merged.resize(std::min(merged.size(), levels->size()));
        for (std::size_t k = 0; k < merged.size(); ++k) merged[k] = std::max(merged[k], (*levels)[k]);
    }
    if (merged.empty() || !(*std::max_element(merged.begin(), merged.end()) > 0)) return std::nullopt;
    Waveform waveform;
    waveform.levels = normalized(merged);
    waveform.attacks = attacksIn(waveform.levels);
    return waveform;
}

}  // namespace harmolade
