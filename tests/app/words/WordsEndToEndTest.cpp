// One song transcribed by itself with the real recogniser: spoken sentences as its vocals stem.

#include <gtest/gtest.h>

#include "app/words/PocketSphinxEngine.h"
#include "app/words/SongWordsStore.h"
#include "app/words/WordsSettings.h"
#include "tests/app/words/SpokenAudio.h"
#include "tests/app/words/WordsStoreFixture.h"
#include "tests/support/WaitUntil.h"

namespace harmolade {
namespace {

// Runs real speech recognition from an audio file to a words file on disk. Sentences are spoken
// into the song's vocals stem and the automatic setting is turned on before the store is made, so
// both are in place when it starts. The test then waits for an outcome and compares the written
// record with the spoken text and with the store's own copy.
TEST(WordsEndToEnd, WritesTheWordsOfASpokenVocalsStem) {
    auto engine = std::make_shared<PocketSphinxEngine>(PocketSphinxEngine::packageModelFolder());
    ASSERT_TRUE(engine->isAvailable()) << "pocketsphinx-en-us is installed by scripts/setup";
    test::WordsStoreFixture f({"Spoken"});
    const auto vocals = f.library->folder(f.song("Spoken").id) / "stems" / "vocals.caf";
    const auto spoken = test::speak(vocals, {test::everydaySentences()[0], test::everydaySentences()[1]});
    f.settings.setValue(keys::wordsAutomatic, QStringLiteral("on"));
    SongWordsStore& store = f.makeStore(std::make_shared<SpeechPass>(engine, [] { return std::vector<std::string>{"en-GB"}; }));

    // A failure ends the wait too, so it is reported at once and not after 60 seconds.
    ASSERT_TRUE(test::waitUntil([&] { return store.words(f.song("Spoken").id) != nullptr || store.status(f.song("Spoken").id) == SongWordsStore::Status::failed; },
                                std::chrono::seconds(60)));
    const auto written = f.readWordsFile("Spoken");
    ASSERT_TRUE(written);
    EXPECT_EQ(written->version, 1);
    // The pass's callback returns en-GB, yet the record must say en-US.
    EXPECT_EQ(written->locale, "en-US");
    // Order is kept because the score is a common subsequence: of 20 spoken words, 16 must match,
    // as 16 * 10 >= 20 * 8.
    std::vector<std::string> heard;
    for (const auto& word : written->words) heard.push_back(word.text);
    // Most of the spoken words come back, in order.
    EXPECT_GE(test::commonSubsequence(test::spokenWords(spoken), heard).size() * 10, test::spokenWords(spoken).size() * 8);
    EXPECT_EQ(*store.words(f.song("Spoken").id), *written);
}

}  // namespace
}  // namespace harmolade
