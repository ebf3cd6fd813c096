/*
 * Checks the speech pass against a fake engine whose answers are set by hand, so no recogniser is
 * needed. The step from recognised runs to words is tested alone, on tables of runs and the words
 * they should give. The other tests build a pass over the engine and follow how a language asked
 * for becomes a supported one, what reaches the engine and which errors come back. The last test
 * hands the pass its preferred languages through a callback.
 */
#include "app/words/SpeechPass.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/words/FakeSpeechEngine.h"

namespace harmolade {
namespace {

using test::FakeSpeechEngine;
using Word = SongWords::Word;

// The default confidence of 0.5 is the one most expected words below carry; a case sets its own
// only where confidence matters.
SpeechRun timed(std::string text, double start, double end, std::optional<double> confidence = 0.5) {
    return SpeechRun{std::move(text), SpeechRun::TimeRange{start, end}, confidence};
}
// Has text and a confidence like the timed runs, so the missing time range is the one reason for
// it to give no words.
SpeechRun untimed(std::string text) { return SpeechRun{std::move(text), std::nullopt, 0.5}; }

Word word(std::string text, double start, double end, std::optional<double> confidence, bool phraseStart) {
    return Word{std::move(text), start, end, confidence, phraseStart, std::nullopt};
}

// Languages are matched without their region: "de-AT" and "de-CH" both lead to "de-DE", "en-GB"
// leads to "en-US", and "fr-FR" leads to nothing.
std::shared_ptr<FakeSpeechEngine> germanAndEnglish() {
    auto engine = std::make_shared<FakeSpeechEngine>();
    engine->locales = FakeSpeechEngine::byLanguage({{"de", "de-DE"}, {"en", "en-US"}});
    return engine;
}

TEST(SpeechPass, TurnsResultsIntoWords) {
    struct Case {
        const char* name;
        std::vector<SpeechResult> results;
        std::vector<Word> words;
    };
    // Each case lists results, and each result lists runs. The phrase flag goes to the first word
    // a result yields, not to its first run. In the case with four results, "a" starts a phrase,
    // the untimed and the empty result add nothing, and "b c" gives "b" with the flag and "c"
    // without it, both from 5 to 6.
    const std::vector<Case> cases = {
        {"runs without a time range give nothing",
         {{{timed("one", 0, 0.5), untimed("two"), timed("three", 1, 1.5)}}},
         {word("one", 0, 0.5, 0.5, true), word("three", 1, 1.5, 0.5, false)}},
        {"a run of two words gives two words sharing its times and confidence",
         {{{timed("two words", 2, 2.5, 0.8)}}},
         {word("two", 2, 2.5, 0.8, true), word("words", 2, 2.5, 0.8, false)}},
        {"white space at the ends and between words of a run is dropped",
         {{{timed(" hey \t you\n", 1, 2)}}},
         {word("hey", 1, 2, 0.5, true), word("you", 1, 2, 0.5, false)}},
        {"a white-space run gives nothing and leaves the phrase flag",
         {{{timed("  \t", 0, 0.2), timed("hi", 0.3, 0.5), timed(" ", 0.5, 0.6), timed("there", 0.6, 0.9)}}},
         {word("hi", 0.3, 0.5, 0.5, true), word("there", 0.6, 0.9, 0.5, false)}},
        {"the first run with a time range starts the phrase",
         {{{untimed("x"), untimed("y"), timed("z", 3, 3.2), timed("w", 3.2, 3.4)}}},
         {word("z", 3, 3.2, 0.5, true), word("w", 3.2, 3.4, 0.5, false)}},
        {"every result starts a phrase; one without words changes nothing",
         {{{timed("a", 0, 1)}}, {{untimed("lost")}}, {}, {{timed("b c", 5, 6)}}},
         {word("a", 0, 1, 0.5, true), word("b", 5, 6, 0.5, true), word("c", 5, 6, 0.5, false)}},
        {"a run without confidence gives words without one",
         {{{timed("quiet", 1, 2, std::nullopt)}}},
         {word("quiet", 1, 2, std::nullopt, true)}},
        {"words keep the order of the results, unsorted",
         {{{timed("late", 9, 10)}}, {{timed("early", 1, 2)}}},
         {word("late", 9, 10, 0.5, true), word("early", 1, 2, 0.5, true)}},
        {"no results", {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(SpeechPass::wordsFromResults(c.results), c.words) << c.name;
}

TEST(SpeechPass, ReturnsTheRecordInTheSupportedLocale) {
    auto engine = germanAndEnglish();
    engine->answer = std::vector<SpeechResult>{{{timed("s***", 1, 1.4, 0.9)}}};
    const SpeechPass pass(engine);

    // Asks for "en-GB"; the engine is called with "en-US", and the record carries that same
    // locale.
    const auto words = pass.transcribe("/songs/a/stems/vocals.caf", "en-GB", true);

    ASSERT_TRUE(words.ok()) << words.error().message;
    EXPECT_EQ(words->version, 1);
    EXPECT_EQ(words->locale, "en-US");
    EXPECT_EQ(words->words, (std::vector<Word>{word("s***", 1, 1.4, 0.9, true)}));
    EXPECT_EQ(engine->calls(), 1);
    EXPECT_EQ(engine->lastCall().file, "/songs/a/stems/vocals.caf");
    EXPECT_EQ(engine->lastCall().locale, "en-US");
    EXPECT_TRUE(engine->lastCall().masked);
}

// French has no supported equivalent, so the pass returns the language failure without calling the
// engine, and the file name given does not matter.
TEST(SpeechPass, FailsWithTheLanguageBeforeTheEngineRuns) {
    auto engine = germanAndEnglish();
    const SpeechPass pass(engine);

    const auto words = pass.transcribe("vocals.caf", "fr-FR", false);

    ASSERT_FALSE(words.ok());
    EXPECT_EQ(words.error(), SongWordsStoreFailure::language());
    EXPECT_TRUE(SongWordsStoreFailure::isLanguage(words.error()));
    EXPECT_EQ(words.error().domain, "SongWordsStore");
    EXPECT_EQ(engine->calls(), 0);
}

TEST(SpeechPass, PassesEngineErrorsOnUnchanged) {
    auto engine = germanAndEnglish();
    const Error failure{"AudioFileDecoder", 2, "unsupported audio format"};
    engine->answer = failure;
    const SpeechPass pass(engine);

    // "de-AT" leads to "de-DE", so the language step succeeds and the error can only be the
    // engine's, returned with its domain, code and message as they were.
    const auto words = pass.transcribe("notes.txt", "de-AT", false);

    ASSERT_FALSE(words.ok());
    EXPECT_EQ(words.error(), failure);
    EXPECT_FALSE(SongWordsStoreFailure::isLanguage(words.error()));
}

TEST(SpeechPass, OffersTheSupportedEquivalentsOfThePreferredLanguages) {
    using Tags = std::vector<std::string>;
    auto mapping = germanAndEnglish();
    auto none = std::make_shared<FakeSpeechEngine>();
    auto unavailable = germanAndEnglish();
    unavailable->available = false;
    auto germanOnly = std::make_shared<FakeSpeechEngine>();
    germanOnly->locales = FakeSpeechEngine::byLanguage({{"de", "de-DE"}});

    struct Case {
        const char* name;
        std::shared_ptr<FakeSpeechEngine> engine;
        Tags preferred;
        Tags languages;
    };
    // In the first case "de-AT" and "en-GB" give "de-DE" and "en-US", and "de-CH" gives "de-DE"
    // again, which is left out. If no preferred language is supported, the equivalent of "en-US"
    // is offered instead, and the engine with German alone lacks that too, so its list is empty.
    const std::vector<Case> cases = {
        {"each supported locale once, where it first appears", mapping, {"de-AT", "en-GB", "de-CH"}, {"de-DE", "en-US"}},
        {"none preferred is supported: the equivalent of en-US", mapping, {"fr-FR"}, {"en-US"}},
        {"no preferred languages at all", mapping, {}, {"en-US"}},
        {"an engine without locales", none, {"de-AT", "en-GB"}, {}},
        {"neither a preferred language nor en-US", germanOnly, {"fr-FR"}, {}},
        {"an unavailable engine offers nothing", unavailable, {"de-AT", "en-GB"}, {}},
    };
    for (const Case& c : cases) {
        // The callback holds a reference to the case, which is sound because the pass lives no
        // longer than one turn of the loop.
        const SpeechPass pass(c.engine, [&] { return c.preferred; });
        EXPECT_EQ(pass.languages(), c.languages) << c.name;
        // Availability follows the engine's own flag and not the length of the list, which can be
        // empty for other reasons.
        EXPECT_EQ(pass.isAvailable(), c.engine->available) << c.name;
    }
}

}  // namespace
}  // namespace harmolade
