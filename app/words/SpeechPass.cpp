#include "app/words/SpeechPass.h"

#include <algorithm>
#include <utility>

#include <QLocale>
#include <QStringList>

#include "core/WhiteSpace.h"

namespace harmolade {

Error SongWordsStoreFailure::language() {
    // The failure carries no text of its own: this is the generic description an error without one gets.
    return makeError(kErrorDomain, "The operation couldn’t be completed. (SongWordsStore.Failure error 0.)",
                     kLanguage);
}

bool SongWordsStoreFailure::isLanguage(const Error& error) {
    return error.domain == kErrorDomain && error.code == kLanguage;
}

std::vector<std::string> SpeechPass::systemPreferredLanguages() {
    std::vector<std::string> tags;
    for (const QString& tag : QLocale::system().uiLanguages()) tags.push_back(tag.toStdString());
    return tags;
}

SpeechPass::SpeechPass(std::shared_ptr<const SpeechEngine> engine, PreferredLanguages preferredLanguages)
    : engine_(std::move(engine)), preferredLanguages_(std::move(preferredLanguages)) {}

bool SpeechPass::isAvailable() const { return engine_->isAvailable(); }

std::vector<std::string> SpeechPass::languages() const {
    std::vector<std::string> supported;
    if (!engine_->isAvailable()) return supported;
    for (const std::string& preferred : preferredLanguages_()) {
        auto locale = engine_->supportedLocale(preferred);
        if (locale && std::find(supported.begin(), supported.end(), *locale) == supported.end()) {
            supported.push_back(std::move(*locale));
        }
    }
    if (supported.empty()) {
        if (auto fallback = engine_->supportedLocale("en-US")) supported.push_back(std::move(*fallback));
    }
    return supported;
}

Result<SongWords> SpeechPass::transcribe(const std::filesystem::path& vocals, const std::string& locale, bool masked,
                                         std::stop_token stop) const {
    const auto supported = engine_->supportedLocale(locale);
    if (!supported) return SongWordsStoreFailure::language();
    auto results = engine_->transcribe(vocals, *supported, masked, std::move(stop));
    if (!results) return results.error();
    SongWords words;
    words.words = wordsFromResults(*results);
    words.locale = *supported;
    return words;
}

std::vector<SongWords::Word> SpeechPass::wordsFromResults(const std::vector<SpeechResult>& results) {
    std::vector<SongWords::Word> words;
    for (const SpeechResult& result : results) {
        bool phraseStart = true;
        for (const SpeechRun& run : result.runs) {
            if (!run.timeRange) continue;
            for (const std::string_view piece : splitAtWhiteSpace(run.text)) {
                SongWords::Word word;
                word.text = std::string(piece);
                word.start = run.timeRange->start;
                word.end = run.timeRange->end;
                word.confidence = run.confidence;
                word.phraseStart = phraseStart;
                words.push_back(std::move(word));
                phraseStart = false;
            }
        }
    }
    return words;
}

}  // namespace harmolade
