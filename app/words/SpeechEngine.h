#pragma once
// What the transcription pass needs of a speech recogniser: whether it can run here, which of its
// languages answers a requested one, and one blocking pass over an audio file that returns the
// final results, each a list of runs of text with their time in the file and their confidence.
// The model comes with the recogniser; nothing is installed or downloaded before a pass.

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/Result.h"

namespace harmolade {

// A stretch of a result's text. A run without a time range is not tied to the audio.
struct SpeechRun {
    struct TimeRange {
        double start = 0;  // seconds from the start of the file
        double end = 0;

        bool operator==(const TimeRange&) const = default;
    };

    std::string text;
    std::optional<TimeRange> timeRange;
    std::optional<double> confidence;  // 0…1

    bool operator==(const SpeechRun&) const = default;
};

// One final result: the recogniser's text for one stretch of speech, as runs in order.
struct SpeechResult {
    std::vector<SpeechRun> runs;

    bool operator==(const SpeechResult&) const = default;
};

class SpeechEngine {
public:
    static constexpr const char* kErrorDomain = "SpeechEngine";
    // The code of a pass that ended because its stop was requested.
    static constexpr int kStopped = 1;
    static Error stoppedError() { return makeError(kErrorDomain, "transcription stopped", kStopped); }

    virtual ~SpeechEngine() = default;

    // The recogniser and its model are installed.
    virtual bool isAvailable() const = 0;
    // The BCP 47 tag of the language the recogniser would use for `bcp47`, or none.
    virtual std::optional<std::string> supportedLocale(const std::string& bcp47) const = 0;
    // Recognises the speech of `file` in `locale` (one that supportedLocale gave). With `masked`,
    // swear words are written with "**". Returns the final results in the order of the audio;
    // a file that cannot be decoded fails with the decoder's error. Stops between blocks of audio,
    // with stoppedError(), once `stop` is requested.
    virtual Result<std::vector<SpeechResult>> transcribe(const std::filesystem::path& file, const std::string& locale,
                                                         bool masked, std::stop_token stop) const = 0;
};

}  // namespace harmolade
