#pragma once
// A speech engine with scripted languages and results, which records how it was called.

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/words/SpeechEngine.h"

namespace harmolade::test {

class FakeSpeechEngine final : public SpeechEngine {
public:
    // Maps a tag to the locale its language prefix names: {{"de", "de-DE"}} answers "de-AT" with "de-DE".
    static std::function<std::optional<std::string>(const std::string&)> byLanguage(
        std::map<std::string, std::string> languages) {
        return [languages = std::move(languages)](const std::string& tag) -> std::optional<std::string> {
            const auto found = languages.find(tag.substr(0, tag.find('-')));
            if (found == languages.end()) return std::nullopt;
            return found->second;
        };
    }

    bool available = true;
    std::function<std::optional<std::string>(const std::string&)> locales = [](const std::string&) {
        return std::optional<std::string>();
    };
    Result<std::vector<SpeechResult>> answer = std::vector<SpeechResult>{};
    // When set, answers each pass instead of `answer`; called on the pass's thread.
    std::function<Result<std::vector<SpeechResult>>(const std::filesystem::path& file, bool masked)> respond;

    // What the last pass was asked.
    struct Call {
        std::filesystem::path file;
        std::string locale;
        bool masked = false;
    };
    int calls() const { return calls_; }
    Call lastCall() const {
        std::lock_guard lock(mutex_);
        return lastCall_;
    }
    // Every pass so far, in the order they began.
    std::vector<Call> allCalls() const {
        std::lock_guard lock(mutex_);
        return allCalls_;
    }

    bool isAvailable() const override { return available; }
    std::optional<std::string> supportedLocale(const std::string& bcp47) const override {
        if (!available) return std::nullopt;
        return locales(bcp47);
    }
    Result<std::vector<SpeechResult>> transcribe(const std::filesystem::path& file, const std::string& locale,
                                                 bool masked, std::stop_token) const override {
        {
            std::lock_guard lock(mutex_);
            lastCall_ = {file, locale, masked};
            allCalls_.push_back(lastCall_);
        }
        ++calls_;
        if (respond) return respond(file, masked);
        return answer;
    }

private:
    mutable std::atomic<int> calls_ = 0;
    mutable std::mutex mutex_;
    mutable Call lastCall_;
    mutable std::vector<Call> allCalls_;
};

}  // namespace harmolade::test
