// Runs the pitch detector or the onset beat tracker over an audio file and prints what they find,
// for comparing them with other programs (tools/compare_with_aubio.py).
//
//   analysis-probe pitch FILE [BLOCK HOP]   one line per block: start time (s), frequency (Hz, 0 when
//                                           there is no reading), clarity; range 60 … 1,200 Hz
//   analysis-probe beats FILE TEMPO         one beat time (s) per line; tightness 400

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sndfile.h>

#include "core/dsp/BeatTracker.h"
#include "core/dsp/PitchDetector.h"

using namespace harmolade;

namespace {

struct Audio {
    std::vector<float> mono;
    float sampleRate = 0;
};

// The channels mixed to mono.
bool load(const char* path, Audio& audio) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "cannot open %s: %s\n", path, sf_strerror(nullptr));
        return false;
    }
    std::vector<float> interleaved(static_cast<std::size_t>(info.frames * info.channels));
    const sf_count_t read = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    audio.sampleRate = static_cast<float>(info.samplerate);
    audio.mono.assign(static_cast<std::size_t>(read), 0.0F);
    for (std::size_t i = 0; i < audio.mono.size(); ++i) {
        float sum = 0;
        for (int c = 0; c < info.channels; ++c)
            sum += interleaved[i * static_cast<std::size_t>(info.channels) + static_cast<std::size_t>(c)];
        audio.mono[i] = sum / static_cast<float>(info.channels);
    }
    return true;
}

int usage() {
    std::fprintf(stderr, "usage: analysis-probe pitch FILE [BLOCK HOP] | analysis-probe beats FILE TEMPO\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string command = argv[1];
    Audio audio;
    if (command == "pitch") {
        const std::size_t block = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 4096;
        const std::size_t hop = argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 2048;
        if (block == 0 || hop == 0 || !load(argv[2], audio)) return block == 0 || hop == 0 ? usage() : 1;
        for (std::size_t start = 0; start + block <= audio.mono.size(); start += hop) {
            const auto reading =
                PitchDetector::detect(std::span(audio.mono).subspan(start, block), audio.sampleRate, 60, 1200);
            std::printf("%.6f %.4f %.5f\n", static_cast<double>(start) / audio.sampleRate,
                        reading ? reading->frequency : 0.0, reading ? reading->clarity : 0.0);
        }
        return 0;
    }
    if (command == "beats" && argc == 4) {
        const double tempo = std::strtod(argv[3], nullptr);
        if (!(tempo > 0) || !load(argv[2], audio)) return tempo > 0 ? 1 : usage();
        const auto onset = BeatTracker::onsetEnvelope(audio.mono, audio.sampleRate);
        for (const double t : BeatTracker::beats(onset, tempo, 400)) std::printf("%.4f\n", t);
        return 0;
    }
    return usage();
}
