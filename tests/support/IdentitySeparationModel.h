#pragma once
// A stand-in for the separation network: every source's time branch is the input divided by the
// number of sources and the frequency branch is zero, so the stems add up to the input. It can keep
// the waveforms it is given and fail on demand.

#include <optional>
#include <span>
#include <vector>

#include "core/separation/StemSeparationModel.h"

namespace harmolade::test {

class IdentitySeparationModel final : public StemSeparationModel {
public:
    explicit IdentitySeparationModel(HTDemucsConfiguration configuration = HTDemucsConfiguration::fourStems())
        : configuration_(std::move(configuration)) {}

    HTDemucsConfiguration configuration() const override { return configuration_; }

    Result<SeparatedSegment> run(std::span<const float> waveform, std::span<const float> spectrogram) override {
        ++runs;
        if (keepWaveforms) waveforms.emplace_back(waveform.begin(), waveform.end());
        if (failure) return *failure;
        const auto sources = configuration_.sources.size();
        SeparatedSegment out;
        out.frequency.assign(spectrogram.size() * sources, 0.0F);
        out.time.reserve(waveform.size() * sources);
        for (std::size_t s = 0; s < sources; ++s)
            for (float v : waveform) out.time.push_back(v / static_cast<float>(sources));
        return out;
    }

    int runs = 0;
    bool keepWaveforms = false;
    std::vector<std::vector<float>> waveforms;
    std::optional<Error> failure;

private:
    HTDemucsConfiguration configuration_;
};

}  // namespace harmolade::test
