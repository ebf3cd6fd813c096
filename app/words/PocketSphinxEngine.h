#pragma once
// The speech recogniser on Linux: PocketSphinx with a US-English model. It offers "en-US" for every
// English tag and no other language, and is available where the model's files are found.
//
// A pass decodes the file at 16 kHz mono, feeds it to a decoder of its own and cuts an utterance
// wherever the decoder's voice detector hears silence: each utterance is one result, each word of its
// best path one run, timed from the start of the file, with the word's posterior probability as its
// confidence. The decoder's own tokens (sentence marks, silence, noise) never become runs.

#include <filesystem>

#include "app/words/SpeechEngine.h"

namespace harmolade {

class PocketSphinxEngine final : public SpeechEngine {
public:
    static constexpr const char* kErrorDomain = "PocketSphinx";
    // The one language of the model.
    static constexpr const char* kLocale = "en-US";

    // The model folder that Debian's pocketsphinx-en-us installs.
    static std::filesystem::path packageModelFolder();

    // `modelFolder` holds the acoustic model folder "en-us", the language model "en-us.lm.bin" and the
    // dictionary "cmudict-en-us.dict".
    explicit PocketSphinxEngine(std::filesystem::path modelFolder);

    bool isAvailable() const override;
    std::optional<std::string> supportedLocale(const std::string& bcp47) const override;
    Result<std::vector<SpeechResult>> transcribe(const std::filesystem::path& file, const std::string& locale,
                                                 bool masked, std::stop_token stop) const override;

private:
    std::filesystem::path modelFolder_;
};

}  // namespace harmolade
