/*
 * Checks the record of a song's sung words: its JSON form, the user-style fixes applied to it, the
 * handling of masked swear words, and the white-space helpers. The builders at the top make words
 * and records with defaults, and the JSON editors change one key of a small valid record, so a
 * test spells out only what matters to it. The operations on words give back new values, which the
 * tests compare with the record they started from. Fixes find their word by start time in whole
 * milliseconds, while masked words are paired with the nearest start.
 */
#include "core/words/SongWords.h"

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/WhiteSpace.h"

using namespace harmolade;

namespace {

using Word = SongWords::Word;

// A negative end stands for "not given" and becomes start + 0.3, so word("hello", -1.0) ends at
// -0.7. That leaves no way to ask for a negative end; pass -1 to reach the later arguments and
// keep the default.
Word word(std::string text, double start, double end = -1, std::optional<double> confidence = 0.9,
          bool phraseStart = false, std::optional<std::string> explicitText = std::nullopt) {
    return Word{std::move(text), start, end < 0 ? start + 0.3 : end, confidence, phraseStart, std::move(explicitText)};
}

SongWords record(std::vector<Word> words) { return SongWords{1, std::move(words), "en-US"}; }

// Reduces words to their texts, for tests where only the order, survival and wording matter.
std::vector<std::string> textsOf(const std::vector<Word>& words) {
    std::vector<std::string> texts;
    for (const Word& w : words) texts.push_back(w.text);
    return texts;
}

constexpr const char* kRecord =
    R"({"version":1,"locale":"en-US","words":[{"text":"hi","start":1.0,"end":1.25,"phraseStart":true}]})";

// kRecord with its first word's `key` set to `value` (JSON text), or removed when value is empty.
std::string withWordMember(const std::string& key, const std::string& value) {
    // The value is parsed as JSON, so "3" gives a number and a string needs its own quotes.
    // kRecord has no confidence or explicit key, so setting one of those adds it.
    json::Json o = json::Json::parse(kRecord);
    if (value.empty())
        o["words"][0].erase(key);
    else
        o["words"][0][key] = json::Json::parse(value);
    return o.dump();
}

// The same edit one level up, on the record's own keys: withMember("version", "2") changes the
// version, and an empty value erases the key.
std::string withMember(const std::string& key, const std::string& value) {
    json::Json o = json::Json::parse(kRecord);
    if (value.empty())
        o.erase(key);
    else
        o[key] = json::Json::parse(value);
    return o.dump();
}

}  // namespace

TEST(SongWordsCoding, PlainWordWritesOnlyItsFourKeysAndReadsBackEqual) {
    // No confidence and no explicit text: absent optionals are left out of the JSON, not written
    // as null.
    const Word plain = word("hello", 1.5, 2.25, std::nullopt, true);
    const auto text = json::encodeJson(toJson(plain));
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, R"({"text":"hello","start":1.5,"end":2.25,"phraseStart":true})");
    EXPECT_EQ(songWordFromJson(json::parse(*text)), plain);
}

TEST(SongWordsCoding, WholeRecordRoundTrips) {
    // The second word covers what the first leaves out: an explicit text, and a phraseStart of
    // false, which is written rather than omitted.
    const SongWords words = record({word("hello", 1.5, 2.25, 0.75, true), word("f**k", 3, 3.5, 0.5, false, "fork")});
    const auto text = encodeSongWords(words);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, R"({"version":1,"words":[{"text":"hello","start":1.5,"end":2.25,"confidence":0.75,"phraseStart":true},)"
                     R"({"text":"f**k","start":3.0,"end":3.5,"confidence":0.5,"phraseStart":false,"explicit":"fork"}],)"
                     R"("locale":"en-US"})");
    const auto back = decodeSongWords(*text);
    ASSERT_TRUE(back.ok()) << back.error().message;
    EXPECT_EQ(*back, words);
    EXPECT_TRUE(back->isCurrent());
}

TEST(SongWordsCoding, NullOptionalsReadAsAbsentAndOtherVersionsDecode) {
    // Null counts as absent only for the two optional keys; a null "end" makes the record
    // malformed in the next test.
    const auto nulls = decodeSongWords(withWordMember("confidence", "null"));
    ASSERT_TRUE(nulls.ok());
    EXPECT_FALSE(nulls->words[0].confidence);
    const auto nullExplicit = decodeSongWords(withWordMember("explicit", "null"));
    ASSERT_TRUE(nullExplicit.ok());
    EXPECT_FALSE(nullExplicit->words[0].explicitText);
    // A later version decodes, and its reader sees that it is not current.
    const auto later = decodeSongWords(withMember("version", "2"));
    ASSERT_TRUE(later.ok());
    EXPECT_FALSE(later->isCurrent());
}

TEST(SongWordsCoding, MalformedRecordsGiveNoRecord) {
    // One bad member spoils the whole record; decoding does not skip the word or fill in a
    // default. Types are strict as well: 1 is not accepted for phraseStart, nor 1.5 for the
    // version.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"no locale", withMember("locale", "")},
        {"no version", withMember("version", "")},
        {"no words", withMember("words", "")},
        {"words not an array", withMember("words", R"({"text":"hi"})")},
        {"version as text", withMember("version", R"("1")")},
        {"version with a fraction", withMember("version", "1.5")},
        {"locale as a number", withMember("locale", "5")},
        {"phraseStart as a number", withWordMember("phraseStart", "1")},
        {"start as text", withWordMember("start", R"("3")")},
        {"word without end", withWordMember("end", "")},
        {"word without text", withWordMember("text", "")},
        {"null end", withWordMember("end", "null")},
        {"confidence as text", withWordMember("confidence", R"("high")")},
        {"explicit as a number", withWordMember("explicit", "3")},
        {"a word that is not an object", withMember("words", "[1]")},
        {"not an object", "[]"},
        {"not JSON", "{\"version\":1,"},
        {"empty text", ""},
        {"invalid UTF-8", "{\"version\":1,\"words\":[],\"locale\":\"\xff\"}"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(decodeSongWords(text).ok());
    }
}

TEST(SongWordsCoding, NonFiniteTimesAreNotWritten) {
    // The default end is infinite too, since infinity + 0.3 is infinity.
    EXPECT_FALSE(encodeSongWords(record({word("x", std::numeric_limits<double>::infinity())})).ok());
}

TEST(SongWordsFixes, FixMatchesWordsByWholeMillisecond) {
    // Rounded to milliseconds, "early" is 12481 and "late" is 12482. The fix at 12.4806 also
    // rounds to 12481, so it reaches "early" although the two doubles differ.
    const SongWords words = record({word("early", 12.4809), word("late", 12.4816)});
    const WordFix fixes[] = {{12.4806, "fixed"}};
    EXPECT_EQ(textsOf(words.applying(fixes)), (std::vector<std::string>{"fixed", "late"}));
}

TEST(SongWordsFixes, TrimmedTextReplacesWordAndDropsConfidenceOnly) {
    const Word original = word("hey", 2.0, 2.4, 0.8, true, "heck");
    const SongWords words = record({original, word("you", 3.0)});
    const WordFix fixes[] = {{2.0, "  hi \n"}};
    const std::vector<Word> fixed = words.applying(fixes);
    ASSERT_EQ(fixed.size(), 2U);
    // The recognised confidence no longer applies to the new text, so it is cleared; start, end,
    // phraseStart and the explicit text stay.
    EXPECT_EQ(fixed[0], (Word{"hi", 2.0, 2.4, std::nullopt, true, "heck"}));
    EXPECT_EQ(fixed[1], words.words[1]);
}

TEST(SongWordsFixes, BlankFixRemovesWordAndLastFixWins) {
    const SongWords words = record({word("a", 1.0), word("b", 2.0), word("c", 3.0), word("d", 4.0)});
    // A later fix for the same start overrides an earlier one even when it is blank, so "c" is
    // removed despite "gone?". The literal for "d" is split because a hex escape would otherwise
    // take in the letter d as another digit.
    const WordFix fixes[] = {
        {1.0, "   "},
        {2.0, "first"}, {2.0, "second"},
        {3.0, "gone?"}, {3.0, "\t\r\n"},
        {4.0, "\xC2\xA0" "d!\xE3\x80\x80"},  // no-break and ideographic spaces count as white space
    };
    EXPECT_EQ(textsOf(words.applying(fixes)), (std::vector<std::string>{"second", "d!"}));
    EXPECT_EQ(textsOf(words.applying({})), (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST(SongWordsFixes, StartsWithoutAMillisecondCountNeverMatch) {
    const double huge = 1e300;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const SongWords words = record({word("a", 1.0), word("big", huge), word("small", -huge), word("inf", inf),
                                    word("nan", nan), word("edge", 9.3e15)});
    // Each fix from the first to the last equals some word's start or its negative, yet none may
    // apply. Two empty optionals compare equal, so matching has to demand a count and not merely
    // compare the results; otherwise these words would all turn into "x".
    const WordFix fixes[] = {{huge, "x"}, {-huge, "x"}, {inf, "x"}, {-inf, "x"}, {nan, "x"}, {9.3e15, "x"}};
    EXPECT_EQ(textsOf(words.applying(fixes)), (std::vector<std::string>{"a", "big", "small", "inf", "nan", "edge"}));
}

TEST(SongWordsFixes, WholeMilliseconds) {
    // 0.0625 is exact in binary, so the product is exactly 62.5 and really tests the rounding of
    // halves. The 9.2e15 and 9.3e15 pair straddles the 64-bit limit of about 9.22e18.
    const std::vector<std::pair<double, std::optional<long long>>> cases = {
        {12.4806, 12481},
        {12.4816, 12482},
        {0.0625, 63},    // 62.5 ms: halves away from zero
        {-0.0625, -63},
        {-0.0, 0},
        {9.2e15, 9'200'000'000'000'000'000LL},
        {9.3e15, std::nullopt},  // 9.3e18 ms does not fit 64 bits
        {-9.3e15, std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const auto& [seconds, expected] : cases) EXPECT_EQ(wholeMilliseconds(seconds), expected) << seconds;
}

TEST(SongWordsSwearWords, FillingExplicitTakesOnlyTheNearestUnmaskedWord) {
    struct Case {
        const char* name;
        std::vector<Word> unmasked;
        std::optional<std::string> expected;
    };
    // The masked word starts at 0.0, as in "starts 0.0 and 0.1".
    const Case cases[] = {
        {"0.05 s away", {word("fork", 0.05)}, "fork"},
        {"0.1 s away", {word("fork", 0.1)}, std::nullopt},
        {"nearest is itself masked", {word("f**k", 0.01), word("fork", 0.04)}, std::nullopt},
        {"a tie goes to the earlier element", {word("after", 0.0625), word("before", -0.0625)}, "after"},
        {"nearest of several", {word("far", -0.5), word("near", 0.02), word("farther", 1)}, "near"},
        {"nothing unmasked", {}, std::nullopt},
    };
    // "hello" has no mask and checks that filling leaves ordinary words alone; only the second
    // word may change.
    const SongWords words = record({word("hello", -1.0), word("f**k", 0.0)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SongWords filled = words.fillingExplicit(c.unmasked);
        EXPECT_EQ(filled.words[1].explicitText, c.expected);
        EXPECT_EQ(filled.words[0], words.words[0]);  // unmasked words never change
        EXPECT_EQ(filled.locale, "en-US");
    }
    // An earlier value is replaced.
    const SongWords before = record({word("f**k", 0.0, 0.3, 0.9, false, "old")});
    const Word newer[] = {word("new", 0.0)};
    EXPECT_EQ(before.fillingExplicit(newer).words[0].explicitText, "new");
}

TEST(SongWordsSwearWords, HiddenAndShown) {
    const SongWords none = record({word("hello", 1)});
    // One masked word without an explicit text is enough to count as hidden, even though the other
    // one has "shoot".
    const SongWords hidden = record({word("f**k", 1), word("s**t", 2, -1, 0.9, false, "shoot")});
    const SongWords allKnown = record({word("f**k", 1, -1, 0.9, false, "fork"), word("hi", 2)});
    EXPECT_FALSE(none.hasHiddenSwearWords());
    EXPECT_TRUE(hidden.hasHiddenSwearWords());
    EXPECT_FALSE(allKnown.hasHiddenSwearWords());

    EXPECT_EQ(hidden.showingSwearWords(false), hidden);
    // A masked word with nothing known keeps its mask when swear words are shown. The explicit
    // text stays in the record after being shown, as the next check confirms.
    EXPECT_EQ(textsOf(hidden.showingSwearWords(true).words), (std::vector<std::string>{"f**k", "shoot"}));
    EXPECT_EQ(hidden.showingSwearWords(true).words[1].explicitText, "shoot");
    EXPECT_EQ(none.showingSwearWords(true), none);
}

TEST(WhiteSpace, TrimsUnicodeSpaceAndLineBreaksOnly) {
    // Trimming works on whole UTF-8 sequences. The bytes C0 A0 would decode to a plain space if
    // overlong forms were accepted, and the cut sequence must be kept without reading past the end
    // of the text.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {" \t\r\n", ""},
        {"  two words \n", "two words"},
        {"\xE2\x80\xA8x\xE2\x80\x83", "x"},      // line separator, em space
        {"\xC2\x85x\xE1\x9A\x80", "x"},          // next line, ogham space mark
        {"\xC0\xA0x", "\xC0\xA0x"},              // an overlong space is not a space
        {"x\xE2\x80", "x\xE2\x80"},              // a cut sequence at the end is kept
        {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},      // zero-width space is not white space
        {"\xC3\xA9", "\xC3\xA9"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(trimmedWhiteSpace(text), expected) << text;
}

TEST(WhiteSpace, SplitsAtEveryRunOfWhiteSpace) {
    using Pieces = std::vector<std::string_view>;
    // A run of white space makes one split, and leading or trailing runs give no empty pieces. The
    // literals are broken up where a following b or c would be read as part of the hex escape. The
    // pieces are views, so the string they point into has to outlive them.
    const std::vector<std::pair<std::string, Pieces>> cases = {
        {"", {}},
        {" \t\n ", {}},
        {"one", {"one"}},
        {"two words", {"two", "words"}},
        {"  lead\t\ttrail \n", {"lead", "trail"}},
        {"a\xC2\xA0" "b\xE3\x80\x80" "c", {"a", "b", "c"}},                   // no-break and ideographic space
        {"caf\xC3\xA9\xE2\x80\x8B" "x", {"caf\xC3\xA9\xE2\x80\x8B" "x"}},     // zero-width space joins
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(splitAtWhiteSpace(text), expected) << text;
}
