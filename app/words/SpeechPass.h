#pragma once
// One transcription pass over a song's vocals stem in one language, with swear words masked or not,
// and the languages the user can transcribe in; over any speech engine. The words store offers both
// as its own; a pass holds nothing between calls.

#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "app/words/SpeechEngine.h"
#include "core/Result.h"
#include "core/words/SongWords.h"

namespace harmolade {

// The words store's own failure: no language the recogniser supports answers the one asked for (or,
// for a job, no language is available at all).
struct SongWordsStoreFailure {
    static constexpr const char* kErrorDomain = "SongWordsStore";
    static constexpr int kLanguage = 0;
    static Error language();
    static bool isLanguage(const Error& error);
};

class SpeechPass {
public:
    // The user's languages as BCP 47 tags, most preferred first.
    using PreferredLanguages = std::function<std::vector<std::string>()>;
    // The interface languages of the system's locale (LANGUAGE, LC_MESSAGES, LANG).
    static std::vector<std::string> systemPreferredLanguages();

    explicit SpeechPass(std::shared_ptr<const SpeechEngine> engine,
                        PreferredLanguages preferredLanguages = systemPreferredLanguages);

    // The recogniser and its model are installed: without them no language is offered.
    bool isAvailable() const;
    // The languages the user can transcribe in, most preferred first, each once: the supported
    // equivalents of the preferred languages, or of "en-US" when none of them has one.
    std::vector<std::string> languages() const;
    // Transcribes `vocals` in the supported equivalent of `locale`. Fails with
    // SongWordsStoreFailure::language() before any work when there is none; errors of the engine and
    // of decoding come back unchanged. Blocks: run it off the main thread.
    Result<SongWords> transcribe(const std::filesystem::path& vocals, const std::string& locale, bool masked,
                                 std::stop_token stop = {}) const;

    // The words of the results, in order: a run without a time range gives nothing; every piece of a
    // run between white space is a word with the run's times and confidence; the first word of each
    // result starts a phrase.
    static std::vector<SongWords::Word> wordsFromResults(const std::vector<SpeechResult>& results);

private:
    std::shared_ptr<const SpeechEngine> engine_;
    PreferredLanguages preferredLanguages_;
};

}  // namespace harmolade
