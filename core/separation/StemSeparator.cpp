/*
 * Separates a recording segment by segment and blends the overlapping results. A run first
 * measures mean and deviation if it normalizes, which reads the source once in full, then reads it
 * again in segments. Each segment passes through the forward transform, the network and the
 * inverse transform, and is added with triangular weights to an accumulator. The accumulator is a
 * sliding window: its finished front is divided by the summed weights, scaled back and written to
 * the sink, and the rest moves down to meet the next segment.
 */
#include "core/separation/StemSeparator.h"

#include <algorithm>
#include <cmath>

#include "core/Precondition.h"

namespace harmolade {

namespace {

constexpr std::int64_t kStatisticsBlock = 65536;

// Checks for null here because the constructor's initializer list calls this before its body runs.
HTDemucsSpectrogram spectrogramFor(const StemSeparationModel* model) {
    HARMOLADE_PRECONDITION(model != nullptr);
    const auto configuration = model->configuration();
    return HTDemucsSpectrogram(configuration.hop, configuration.fftSize);
}

}  // namespace

// spectrogram_ is built from model_, not from the moved-from parameter, so model_ has to stay
// declared before it in the class.
StemSeparator::StemSeparator(std::shared_ptr<StemSeparationModel> model, double overlap, bool normalize)
    : model_(std::move(model)), overlap_(overlap), normalize_(normalize), spectrogram_(spectrogramFor(model_.get())) {
    // A negative overlap would leave frames that no segment covers.
    HARMOLADE_PRECONDITION(overlap >= 0 && overlap < 1);
}

// Segment 10 with overlap 0.25 gives a stride of 7, so 20 frames start segments at 0, 7 and 14.
// Starts go on up to frameCount even if an earlier segment already reaches the end.
std::vector<std::int64_t> StemSeparator::chunkStarts(std::int64_t frameCount, std::int64_t segment, double overlap) {
    const double stride = std::trunc(static_cast<double>(segment) * (1.0 - overlap));
    // A stride of 0 would keep the loop below from ending, and the upper bound keeps the cast
    // within int64. A NaN fails the check too.
    HARMOLADE_PRECONDITION(stride >= 1 && stride < 9.2e18);
    const auto step = static_cast<std::int64_t>(stride);
    std::vector<std::int64_t> starts;
    for (std::int64_t start = 0; start < frameCount; start += step) starts.push_back(start);
    return starts;
}

// Length 5 gives 1, 2, 3, 2, 1 and length 4 gives 1, 2, 3, 1, each divided by 3. No weight is 0,
// which run() needs when it divides by their sum.
std::vector<float> StemSeparator::transitionWeights(std::int64_t length) {
    HARMOLADE_PRECONDITION(length >= 0);
    const std::int64_t middle = length / 2;
    std::vector<float> weights(static_cast<std::size_t>(length));
    float largest = 0;
    for (std::int64_t i = 0; i < length; ++i) {
        const auto w = static_cast<float>(i <= middle ? i + 1 : length - i);
        weights[static_cast<std::size_t>(i)] = w;
        largest = std::max(largest, w);
    }
    for (float& w : weights) w /= largest;
    return weights;
}

// Accumulates the sum and the sum of squares in one pass, so only one block is held at a time; the
// variance is the mean square minus the squared mean.
Result<StemSeparator::MeanAndStd> StemSeparator::meanAndStd(PCMSource& source, const CancellationTest& isCancelled) {
    const std::int64_t frames = source.frameCount();
    const std::int64_t channels = source.channelCount();
    double sum = 0;
    double sumOfSquares = 0;
    for (std::int64_t position = 0; position < frames;) {
        if (isCancelled && isCancelled()) return SeparationCancelled::error();
        const std::int64_t count = std::min(kStatisticsBlock, frames - position);
        auto block = source.read(position, count);
        if (!block) return block.error();
        const float* samples = block->data();
        for (std::int64_t i = 0; i < count; ++i) {
            double mono = 0;
            for (std::int64_t c = 0; c < channels; ++c) mono += samples[c * count + i];
            mono /= static_cast<double>(channels);
            sum += mono;
            sumOfSquares += mono * mono;
        }
        position += count;
    }
    // An empty source divides by 1 and ends with mean 0.
    const auto d = static_cast<double>(std::max<std::int64_t>(frames, 1));
    const double mean = sum / d;
    const double variance = sumOfSquares / d - mean * mean;
    // Rounding can push the variance of a near-constant signal just below 0, hence the clamp. The
    // added 1e-8 keeps the deviation above 0, so silence can be divided by it.
    const double deviation = std::sqrt(variance > 0 ? variance : 0.0) + 1e-8;
    return MeanAndStd{static_cast<float>(mean), static_cast<float>(deviation)};
}

Result<std::vector<float>> StemSeparator::separateChunk(std::span<const float> chunk) {
    const auto configuration = model_->configuration();
    const std::int64_t channels = configuration.channels;
    const std::int64_t segment = configuration.segment;
    const auto sources = static_cast<std::int64_t>(configuration.sources.size());

    const auto spectrum = spectrogram_.stft(chunk, channels, segment);
    auto output = model_->run(chunk, spectrum.packed());
    if (!output) return output.error();
    std::vector<float> result = std::move(output->time);
    HARMOLADE_PRECONDITION(static_cast<std::int64_t>(result.size()) == channels * sources * segment);
    HARMOLADE_PRECONDITION(static_cast<std::int64_t>(output->frequency.size()) ==
                           2 * sources * channels * spectrum.bins * spectrum.frames);
    // The network's channels and sources become plain rows here, so one inverse transform covers
    // them all.
    const ComplexSpectrogram frequency(output->frequency, channels * sources, spectrum.bins, spectrum.frames);
    output->frequency = {};  // the largest buffer of a segment: let it go before the inverse transform
    const auto wave = spectrogram_.istft(frequency, segment);
    // Both branches are ordered by source, channel and sample, so they add element by element.
    for (std::size_t j = 0; j < result.size(); ++j) result[j] += wave[j];
    return result;
}

// An empty source gives no segments: progress reports 0 of 0, the sink is not called and the run
// succeeds.
Result<void> StemSeparator::run(PCMSource& source, StemSink& sink, const ProgressCallback& progress,
                                const CancellationTest& isCancelled) {
    const auto configuration = model_->configuration();
    // The transform was sized when the separator was built, so the model must still report the
    // same hop and FFT size.
    HARMOLADE_PRECONDITION(configuration.hop == spectrogram_.hop() && configuration.fftSize == spectrogram_.fftSize());
    const std::int64_t channels = configuration.channels;
    const auto sources = static_cast<std::int64_t>(configuration.sources.size());
    const std::int64_t segment = configuration.segment;
    HARMOLADE_PRECONDITION(source.channelCount() == channels);
    const std::int64_t frames = source.frameCount();

    // The defaults, mean 0 and deviation 1, make the scaling back further down change nothing when
    // normalize_ is off.
    MeanAndStd statistics;
    if (normalize_) {
        auto measured = meanAndStd(source, isCancelled);
        if (!measured) return measured.error();
        statistics = *measured;
    }

    const auto starts = chunkStarts(frames, segment, overlap_);
    const auto total = static_cast<std::int64_t>(starts.size());
    const auto weights = transitionWeights(segment);
    const std::int64_t rows = sources * channels;
    // Index k of both stands for frame (current start + k).
    std::vector<float> accumulator(static_cast<std::size_t>(rows * segment), 0.0F);
    std::vector<float> weightSum(static_cast<std::size_t>(segment), 0.0F);

    if (progress) progress({0, total});
    for (std::int64_t i = 0; i < total; ++i) {
        if (isCancelled && isCancelled()) return SeparationCancelled::error();
        const std::int64_t start = starts[static_cast<std::size_t>(i)];
        const std::int64_t valid = std::min(frames - start, segment);
        // In the example of 20 frames and segment 10, the last start 14 has 6 valid frames and
        // centre 2, so frames 12 to 21 are read: two of real context before, two of zeros after.
        const std::int64_t centre = (segment - valid) / 2;  // a short last segment sits in the middle

        auto chunk = source.read(start - centre, segment);
        if (!chunk) return chunk.error();
        if (normalize_)
            for (float& v : *chunk) v = (v - statistics.mean) / statistics.std;

        auto separated = separateChunk(*chunk);
        if (!separated) return separated.error();
        chunk = std::vector<float>{};

        // Skipping centre lines the output up with the accumulator, whose index 0 is frame start.
        // The weights count from there too, so a short segment uses their first part.
        for (std::int64_t r = 0; r < rows; ++r) {
            float* acc = accumulator.data() + r * segment;
            const float* out = separated->data() + r * segment + centre;
            for (std::int64_t k = 0; k < valid; ++k) acc[k] += weights[static_cast<std::size_t>(k)] * out[k];
        }
        for (std::int64_t k = 0; k < valid; ++k) weightSum[static_cast<std::size_t>(k)] += weights[static_cast<std::size_t>(k)];
        separated = std::vector<float>{};

        // Frames before the next start are final: no later segment covers them.
        const std::int64_t emit = i + 1 < total ? starts[static_cast<std::size_t>(i + 1)] - start : frames - start;
        // emit is at most segment, since the stride is, and at most valid, so each emitted frame
        // has been weighted at least once and its weight sum is above 0.
        std::vector<std::vector<float>> stems(static_cast<std::size_t>(sources),
                                              std::vector<float>(static_cast<std::size_t>(channels * emit)));
        for (std::int64_t s = 0; s < sources; ++s) {
            for (std::int64_t c = 0; c < channels; ++c) {
                // Dividing by the weight sum gives the weighted average of the overlapping
                // segments; only then is the normalization undone.
                const float* acc = accumulator.data() + (s * channels + c) * segment;
                float* to = stems[static_cast<std::size_t>(s)].data() + c * emit;
                for (std::int64_t k = 0; k < emit; ++k)
                    to[k] = acc[k] / weightSum[static_cast<std::size_t>(k)] * statistics.std + statistics.mean;
            }
        }
        if (auto written = sink.write(stems, emit); !written) return written.error();

        for (std::int64_t r = 0; r <= rows; ++r) {
            // Row `rows` is the weight sum.
            float* row = r < rows ? accumulator.data() + r * segment : weightSum.data();
            // Moves the unfinished frames to the front. With segment 10 and emit 7, entries 7 to 9
            // go to 0 to 2 and entries 3 to 9 are cleared. Copying forward is fine on this overlap
            // because the target lies before the source.
            std::copy(row + emit, row + segment, row);
            std::fill(row + segment - emit, row + segment, 0.0F);
        }
        if (progress) progress({i + 1, total});
    }
    return {};
}

}  // namespace harmolade
