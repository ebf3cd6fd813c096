/*
 * Runs the recogniser over synthesised speech, silence, damaged files and a cancelled call, and
 * checks the words, timings or error that come back. Most tests write audio into a temporary
 * folder, pass it through a SpeechPass built on the packaged model, and compare the result with
 * the sentences that were spoken. The helpers at the top supply that pass, the shared checks on
 * recognised words, and the error the decoder alone gives for a file, which serves as the
 * reference for bad input. The packaged model has to be installed for the tests that recognise or
 * cancel; the masking table at the end needs neither model nor audio.
 */
#include "app/words/PocketSphinxEngine.h"

#include <algorithm>
#include <memory>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/words/SpeechPass.h"
#include "app/words/SwearWordMask.h"
#include "core/audio/AudioFileDecoder.h"
#include "tests/app/words/SpokenAudio.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestStems.h"

namespace harmolade {
namespace {

using test::SpokenFile;
using test::SpokenFormat;

std::shared_ptr<const PocketSphinxEngine> packageEngine() {
    return std::make_shared<PocketSphinxEngine>(PocketSphinxEngine::packageModelFolder());
}

// The preferred language is en-GB while the tests ask for en-US, the one locale the engine offers
// for English tags.
SpeechPass englishPass() {
    return SpeechPass(packageEngine(), [] { return std::vector<std::string>{"en-GB"}; });
}

std::string lowerCase(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string textOf(const SongWords& words) {
    std::string text;
    for (const auto& word : words.words) text += (text.empty() ? "" : " ") + word.text;
    return text;
}

// What a pass over spoken sentences must give: most words, in order, each timed inside the file and
// inside its own sentence, a phrase starting in each sentence, and no token of the recogniser's own.
void expectRecognised(const SongWords& words, const SpokenFile& file) {
    // Each failure below then prints the whole recognised text, since a single wrong word says
    // little without its neighbours.
    SCOPED_TRACE("recognised: " + textOf(words));
    EXPECT_EQ(words.locale, "en-US");
    EXPECT_EQ(words.version, 1);

    const auto spoken = test::spokenWords(file);
    // Maps each spoken word's index to its sentence: sentences of six and four words give six 0s
    // followed by four 1s. This holds only while spokenWords of the whole file equals the words of
    // its sentences, one after another.
    std::vector<std::size_t> sentenceOf;
    for (std::size_t s = 0; s < file.sentences.size(); ++s) {
        // A file of one sentence, built only to count its words, so its last two fields can stay
        // zero.
        const test::SpokenFile one{file.path, {file.sentences[s]}, 0, 0};
        sentenceOf.insert(sentenceOf.end(), test::spokenWords(one).size(), s);
    }
    std::vector<std::string> heard;
    for (const auto& word : words.words) heard.push_back(lowerCase(word.text));
    // Pairs of indices into spoken and heard, in rising order, so missed, extra or misheard words
    // drop out without shifting the rest. Heard words are lower-cased first, so capitals do not
    // cost a match.
    const auto matches = test::commonSubsequence(spoken, heard);
    // Recognition is not exact, so 60 per cent is enough: of 20 spoken words, 12 must be heard in
    // order.
    EXPECT_GE(static_cast<double>(matches.size()), 0.6 * static_cast<double>(spoken.size()))
        << matches.size() << " of " << spoken.size() << " words";

    for (std::size_t k = 0; k < words.words.size(); ++k) {
        const auto& word = words.words[k];
        // Sphinx writes silence and sentence marks in angle brackets, fillers in square brackets
        // or plus signs, and alternative pronunciations as a number in parentheses. None of these
        // may reach the song's words.
        EXPECT_EQ(word.text.find_first_of("<>[]()+"), std::string::npos) << word.text;
        EXPECT_FALSE(word.text.empty());
        EXPECT_LE(0.0, word.start) << word.text;
        EXPECT_LT(word.start, word.end) << word.text;
        EXPECT_LE(word.end, file.duration) << word.text;
        // Only the starts must be in order; neighbouring words may overlap. The search for each
        // sentence's first word below relies on this order.
        if (k > 0) {
            EXPECT_LE(words.words[k - 1].start, word.start) << word.text;
        }
        // Must stop here when the value is absent, because the next two lines dereference it.
        ASSERT_TRUE(word.confidence.has_value()) << word.text;
        EXPECT_GE(*word.confidence, 0.0) << word.text;
        EXPECT_LE(*word.confidence, 1.0) << word.text;
        // A single pass leaves this field empty; fillingExplicit sets it from a second, unmasked
        // pass.
        EXPECT_FALSE(word.explicitText.has_value());
    }
    // A sentence's stretch runs from the middle of the pause before it to the middle of the pause after
    // it: word boundaries next to silence are only as exact as the recogniser's 10 ms frames.
    const auto inStretch = [&](double time, const test::SpokenSentence& sentence) {
        // Both bounds move back by half a pause, so when one sentence ends where the next starts
        // their stretches meet without overlapping. With a pause of 1 s, a sentence from 3 to 6 s
        // accepts starts from 2.5 s up to, but not including, 5.5 s.
        return time >= sentence.start - file.pause / 2 && time < sentence.end - file.pause / 2;
    };
    // Here s indexes the spoken words and h the recognised ones; h is valid for words.words
    // because heard has exactly one entry per word.
    for (const auto& [s, h] : matches) {
        const auto& sentence = file.sentences[sentenceOf[s]];
        EXPECT_TRUE(inStretch(words.words[h].start, sentence))
            << spoken[s] << " at " << words.words[h].start << " s, of \"" << sentence.text << "\" at " << sentence.start;
    }
    for (const auto& sentence : file.sentences) {
        const auto first = std::find_if(words.words.begin(), words.words.end(),
                                        [&](const SongWords::Word& word) { return inStretch(word.start, sentence); });
        ASSERT_NE(first, words.words.end()) << "nothing heard in \"" << sentence.text << '"';
        EXPECT_TRUE(first->phraseStart) << first->text << " opens \"" << sentence.text << '"';
    }
}

// The first error the strict decoder meets opening or reading `file` at the pass's rate.
std::optional<Error> decoderError(const std::filesystem::path& file) {
    auto decoder = AudioFileDecoder::openStrict(file, 16000);
    if (!decoder) return decoder.error();
    // Twice the count asked for in each read, which leaves room for two channels.
    std::vector<float> block(2 * 4096);
    // Reads to the end, since a file can open well and fail only further in. A read of zero means
    // the whole file decoded.
    while (true) {
        const auto read = decoder->read(block.data(), 4096);
        if (!read) return read.error();
        if (*read == 0) return std::nullopt;
    }
}

TEST(PocketSphinxEngine, OffersUsEnglishForEveryEnglishTag) {
    const auto engine = packageEngine();
    ASSERT_TRUE(engine->isAvailable()) << "scripts/setup installs pocketsphinx-en-us";
    // Case, an underscore separator and a script subtag make no difference, but the language part
    // must be exactly "en": "eng" and "e" get no locale, nor do an empty tag and the POSIX locale
    // "C".
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"en", "en-US"},    {"en-US", "en-US"}, {"en-GB", "en-US"}, {"en-AU", "en-US"},  {"EN-in", "en-US"},
        {"en_NZ", "en-US"}, {"en-Latn-US", "en-US"}, {"de-DE", std::nullopt}, {"fr", std::nullopt},
        {"eng", std::nullopt}, {"e", std::nullopt}, {"", std::nullopt}, {"C", std::nullopt},
    };
    for (const auto& [tag, locale] : cases) EXPECT_EQ(engine->supportedLocale(tag), locale) << tag;

    // The German preference drops out and en-GB becomes en-US, so the list holds locales the
    // engine offers, not the tags the user prefers.
    const SpeechPass pass(engine, [] { return std::vector<std::string>{"de-DE", "en-GB"}; });
    EXPECT_EQ(pass.languages(), std::vector<std::string>{"en-US"});
}

TEST(PocketSphinxEngine, IsUnavailableWithoutItsModel) {
    const test::TemporaryFolder empty;
    const test::TemporaryFolder partial;  // every file but the dictionary
    const auto package = PocketSphinxEngine::packageModelFolder();
    std::filesystem::create_directory_symlink(package / "en-us", partial / "en-us");
    std::filesystem::create_symlink(package / "en-us.lm.bin", partial / "en-us.lm.bin");

    for (const auto* folder : {&empty, &partial}) {
        const auto engine = std::make_shared<PocketSphinxEngine>(folder->path());
        EXPECT_FALSE(engine->isAvailable());
        EXPECT_EQ(engine->supportedLocale("en-US"), std::nullopt);
        const SpeechPass pass(engine, [] { return std::vector<std::string>{"en-US"}; });
        EXPECT_EQ(pass.languages(), std::vector<std::string>{});
        // No such recording exists in either folder, yet the failure must be about the language:
        // the missing model takes precedence over the missing file.
        const auto words = pass.transcribe(folder->path() / "vocals.caf", "en-US", true);
        ASSERT_FALSE(words.ok());
        EXPECT_TRUE(SongWordsStoreFailure::isLanguage(words.error()));
    }
}

TEST(PocketSphinxEngine, RecognisesSpokenSentencesInAStem) {
    const test::TemporaryFolder folder;
    const auto file = test::speak(folder / "vocals.caf", test::everydaySentences());

    const auto words = englishPass().transcribe(file.path, "en-US", true);

    ASSERT_TRUE(words.ok()) << words.error().message;
    expectRecognised(*words, file);
}

TEST(PocketSphinxEngine, RecognisesAMonoWavAtAnotherRate) {
    const test::TemporaryFolder folder;
    // Both iterators must belong to one container, so this relies on everydaySentences() returning
    // a reference to the same vector on each call.
    const std::vector<std::string> twoSentences(test::everydaySentences().begin(), test::everydaySentences().begin() + 2);
    const auto file = test::speak(folder / "vocals.wav", twoSentences, SpokenFormat::monoWav);

    const auto words = englishPass().transcribe(file.path, "en-US", true);

    ASSERT_TRUE(words.ok()) << words.error().message;
    expectRecognised(*words, file);
}

TEST(PocketSphinxEngine, MasksSwearWordsOnlyInAMaskedPass) {
    const test::TemporaryFolder folder;
    const auto file = test::speak(folder / "vocals.caf", {"oh shit i forgot my keys"});
    const auto pass = englishPass();

    const auto masked = pass.transcribe(file.path, "en-US", true);
    const auto unmasked = pass.transcribe(file.path, "en-US", false);

    ASSERT_TRUE(masked.ok()) << masked.error().message;
    ASSERT_TRUE(unmasked.ok()) << unmasked.error().message;
    SCOPED_TRACE("masked: " + textOf(*masked) + "; unmasked: " + textOf(*unmasked));
    const auto isMasked = [](const SongWords::Word& word) { return word.text.find("**") != std::string::npos; };
    const auto hidden = std::find_if(masked->words.begin(), masked->words.end(), isMasked);
    const auto plain = std::find_if(unmasked->words.begin(), unmasked->words.end(),
                                    [](const SongWords::Word& word) { return word.text == "shit"; });
    ASSERT_NE(hidden, masked->words.end());
    ASSERT_NE(plain, unmasked->words.end());
    EXPECT_EQ(hidden->text, "s***");
    // The same audio goes through both passes, so masking may change a word's text but not its
    // timing.
    EXPECT_EQ(hidden->start, plain->start);
    EXPECT_TRUE(std::none_of(unmasked->words.begin(), unmasked->words.end(), isMasked));
    EXPECT_TRUE(masked->hasHiddenSwearWords());

    // The filled copy keeps the masked words' order, so the hidden word's position in the masked
    // list also finds it there. Its plain form lands in explicitText, after which no swear word
    // counts as hidden.
    const auto filled = masked->fillingExplicit(unmasked->words);
    EXPECT_FALSE(filled.hasHiddenSwearWords());
    EXPECT_EQ(filled.words[static_cast<std::size_t>(hidden - masked->words.begin())].explicitText, "shit");
}

TEST(PocketSphinxEngine, HearsNothingInSilence) {
    const test::TemporaryFolder folder;
    test::writeMonoStem(folder / "silence.caf", std::vector<float>(44100, 0.0F));

    const auto words = englishPass().transcribe(folder / "silence.caf", "en-US", true);

    // Silence is a success with no words, not an error, and the result still carries its locale.
    ASSERT_TRUE(words.ok()) << words.error().message;
    EXPECT_EQ(words->words, std::vector<SongWords::Word>{});
    EXPECT_EQ(words->locale, "en-US");
}

TEST(PocketSphinxEngine, FailsWithTheDecodersOwnErrorOnFilesThatAreNotAudio) {
    const test::TemporaryFolder folder;
    const auto spoken = test::speak(folder / "spoken.caf", {"my brother lives in a small town"});
    const auto whole = test::readFile(spoken.path);
    test::writeFile(folder / "notes.txt", "these are words, not audio\n");
    test::writeFile(folder / "empty.caf", "");
    // A CAF file header takes 8 bytes and the first chunk's header 12, so 24 bytes end inside the
    // audio description, before the format is complete.
    test::writeFile(folder / "header.caf", whole.substr(0, 24));
    // A stem cut short and one whose samples are random bytes (NaN, infinities, huge values) still
    // decode: whatever the recogniser makes of them, it neither crashes nor invents its own tokens.
    test::writeFile(folder / "cut.caf", whole.substr(0, whole.size() / 2));
    std::string noise = whole;
    // A fixed seed gives the same noise on every run. The first 4096 bytes stay as they were to
    // keep the header readable, and each byte comes from the top of the state, whose low bits
    // repeat after short cycles.
    std::uint32_t state = 12345;
    for (std::size_t i = 4096; i < noise.size(); ++i) {
        state = state * 1664525U + 1013904223U;
        noise[i] = static_cast<char>(state >> 24);
    }
    test::writeFile(folder / "noise.caf", noise);

    for (const char* name : {"notes.txt", "empty.caf", "header.caf", "missing.caf", "cut.caf", "noise.caf"}) {
        // The decoder alone decides which outcome is expected: if it fails, the pass must return
        // that same error unchanged; if it reads to the end, the pass must succeed.
        const auto expected = decoderError(folder / name);
        const auto words = englishPass().transcribe(folder / name, "en-US", true);
        if (expected) {
            ASSERT_FALSE(words.ok()) << name;
            EXPECT_EQ(words.error(), *expected) << name;
        } else {
            ASSERT_TRUE(words.ok()) << name << ": " << words.error().message;
            for (const auto& word : words->words) EXPECT_EQ(word.text.find_first_of("<>[]()+"), std::string::npos);
        }
    }
    // Without this check, a decoder that accepted these four files would send them down the
    // success branch above and the test could still pass.
    for (const char* name : {"notes.txt", "empty.caf", "header.caf", "missing.caf"}) {
        EXPECT_TRUE(decoderError(folder / name).has_value()) << name << " is not audio";
    }
}

TEST(PocketSphinxEngine, StopsWhenAsked) {
    const test::TemporaryFolder folder;
    test::writeMonoStem(folder / "silence.caf", std::vector<float>(44100, 0.0F));
    std::stop_source quitting;
    // Stopped before the call begins, so the outcome does not depend on timing. The engine is
    // called directly because the token is an argument of its own transcribe.
    quitting.request_stop();

    const auto results = packageEngine()->transcribe(folder / "silence.caf", "en-US", true, quitting.get_token());

    ASSERT_FALSE(results.ok());
    EXPECT_EQ(results.error(), SpeechEngine::stoppedError());
}

TEST(SwearWordMask, KeepsTheFirstLetterOfListedWordsOnly) {
    // Masking keeps the length and the first letter's case: 13 letters become one letter and 12
    // stars. Matching ignores case but takes whole words, so "shitake" stays, as do words not on
    // the list and empty or one-letter text.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"shit", "s***"}, {"Fuck", "F***"}, {"motherfucking", "m************"}, {"BITCH", "B****"},
        {"hello", "hello"}, {"shitake", "shitake"}, {"dick", "dick"}, {"", ""}, {"s", "s"},
    };
    for (const auto& [word, masked] : cases) EXPECT_EQ(maskingSwearWord(word), masked) << word;
}

}  // namespace
}  // namespace harmolade
