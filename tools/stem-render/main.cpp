// stem-render: plays stem files together through the playback engine at a speed and transposition
// and writes the result to a WAV file, so that anyone can listen to what the player makes of them.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sndfile.h>

#include "app/playback/engine/OfflineStemRender.h"
#include "core/audio/StemFile.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: stem-render [--rate SPEED] [--semitones N] [--from SECONDS] [--seconds SECONDS]\n"
                 "                   -o OUTPUT.wav STEM.caf [STEM.caf ...]\n"
                 "Stems are float CAF (or any file libsndfile reads) at one sample rate.\n");
    // Exit status 2 marks a bad command line; main returns 1 when a file or the render fails.
    return 2;
}

// Succeeds only when strtod consumes the whole text: "1.5" passes, while "1.5x" leaves a tail and
// "" leaves `end` at the start. `value` is overwritten even on failure.
bool number(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end && *end == '\0' && end != text;
}

}  // namespace

int main(int argc, char** argv) {
    harmolade::audio::StemRenderSettings settings;
    std::string output;
    std::vector<std::filesystem::path> stems;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        double value = 0;
        // Checks the value once for all four numeric options, so the branches below can use
        // `value` directly. Each then skips that argument, which is why "--semitones -3" is not
        // taken for an unknown option.
        if ((arg == "--rate" || arg == "--semitones" || arg == "--from" || arg == "--seconds") &&
            !(hasValue && number(argv[i + 1], value)))
            return usage();
        if (arg == "--rate") {
            settings.rate = static_cast<float>(value);
            ++i;
        } else if (arg == "--semitones") {
            // A semitone is 100 cents, so fractions work: -1.5 becomes -150.
            settings.cents = static_cast<float>(value * 100);
            ++i;
        } else if (arg == "--from") {
            settings.start = value;
            ++i;
        } else if (arg == "--seconds") {
            settings.seconds = value;
            ++i;
        } else if (arg == "-o" && hasValue) {
            // A trailing -o with no value fails this test and ends in the usage branch below.
            output = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            return usage();
        } else {
            stems.emplace_back(arg);
        }
    }
    if (output.empty() || stems.empty()) return usage();

    // The WAV header needs a sample rate before any samples are written, and it comes from the
    // first stem.
    auto first = harmolade::StemFileReader::open(stems.front());
    if (!first) {
        std::fprintf(stderr, "stem-render: %s\n", first.error().message.c_str());
        return 1;
    }
    SF_INFO info{};
    info.samplerate = static_cast<int>(first->format().sampleRate);
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(output.c_str(), SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "stem-render: can't write %s: %s\n", output.c_str(), sf_strerror(nullptr));
        return 1;
    }
    std::int64_t written = 0;
    auto rendered = harmolade::audio::renderStems(stems, settings, [&](const float* samples, std::int64_t frames) {
        // Counts in frames, so with two channels libsndfile reads 2 * `frames` interleaved floats
        // from `samples`.
        written += sf_writef_float(file, samples, frames);
    });
    // Closed before the result is checked, so both outcomes release the file and a failed render's
    // partial output can then be removed.
    sf_close(file);
    if (!rendered) {
        std::remove(output.c_str());
        std::fprintf(stderr, "stem-render: %s\n", rendered.error().message.c_str());
        return 1;
    }
    std::printf("%s: %lld frames at %.0f Hz\n", output.c_str(), static_cast<long long>(written), *rendered);
    return 0;
}
