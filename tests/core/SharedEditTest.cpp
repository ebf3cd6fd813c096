// Shared edits: the list a song's own fixes make, the JSON they travel in, and other players' edits
// laid over a song's words.

#include "core/edits/CommunityEdits.h"
#include "core/edits/SharedEdit.h"

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace harmolade;

namespace {

using EditKind = SharedEdit::Kind;

SongWords::Word transcribedWord(std::string text, double start, double end) {
    return SongWords::Word{std::move(text), start, end, 0.9, false, std::nullopt};
}

SongWords wordsAt(std::vector<double> starts) {
    SongWords words;
    for (double start : starts) words.words.push_back(transcribedWord("la", start, start + 0.3));
    return words;
}

SharedEdit chordEdit(double start, double end, std::optional<std::string> chord = "C:maj") {
    return {EditKind::chord, start, end, std::move(chord), std::nullopt};
}
SharedEdit wordEdit(EditKind kind, double start, double end = 0) { return {kind, start, end, std::nullopt, std::nullopt}; }

const SongWords kSung{1, {transcribedWord("hello", 1.0, 1.4), transcribedWord("dear", 2.0, 2.5), transcribedWord("world", 3.0, 3.6)}, "en-US"};

struct ListCase {
    const char* name;
    std::vector<ChordFix> chordFixes;
    std::vector<WordFix> wordFixes;
    const SongWords* words;
    std::vector<SharedEdit> expected;
};

// A word fix finds its word by start time rounded to the millisecond: 2.0004 gives 2000 and
// matches the word at 2.0, 2.0006 gives 2001 and matches nothing. The edit carries the word's own
// start and end, not the fix's time or new text. Text is trimmed before the comparison, Unicode
// spaces included; equal text makes no edit and empty text makes a removal.
TEST(SharedEditList, MakesTheSortedEditsOfASongsFixes) {
    // The largest double times 1000 overflows to infinity, so it has no millisecond number. That
    // fix is passed over and the one after it still counts.
    const double huge = std::numeric_limits<double>::max();
    // When two fixes share a millisecond the later one replaces the earlier: "hello" at 1.0002
    // hides "bye" at 1.0 and, being equal to the word, leaves nothing to list.
    const ListCase cases[] = {
        {"no fixes", {}, {}, &kSung, {}},
        {"fixes equal to their words once trimmed", {}, {{1.0, " hello\n"}, {2.0, "\u00A0dear\u2003"}}, &kSung, {}},
        {"a fix of spaces removes the word", {}, {{2.0, "   "}}, &kSung, {wordEdit(EditKind::wordRemoved, 2.0, 2.5)}},
        {"the same millisecond matches", {}, {{2.0004, "near"}}, &kSung, {wordEdit(EditKind::wordChanged, 2.0, 2.5)}},
        {"the next millisecond does not", {}, {{2.0006, "near"}}, &kSung, {}},
        {"a fix for no word", {}, {{5.0, "gone"}}, &kSung, {}},
        {"the last fix of a millisecond wins", {}, {{1.0, "bye"}, {1.0002, "hello"}}, &kSung, {}},
        {"a fix time too large for a key is skipped", {}, {{huge, ""}, {3.0, ""}}, &kSung,
         {wordEdit(EditKind::wordRemoved, 3.0, 3.6)}},
        {"no words record: chord edits only", {{4.0, 5.0, "G:maj"}}, {{2.0, ""}}, nullptr, {chordEdit(4.0, 5.0, "G:maj")}},
        {"at one start: chord, word_changed, word_removed",
         {{3.0, 4.0, "A:min"}, {1.0, 2.0, "F:maj"}},
         {{3.0, ""}, {1.0, "howdy"}},
         &kSung,
         {chordEdit(1.0, 2.0, "F:maj"), wordEdit(EditKind::wordChanged, 1.0, 1.4), chordEdit(3.0, 4.0, "A:min"),
          wordEdit(EditKind::wordRemoved, 3.0, 3.6)}},
        {"a chord fix with a time that is not a number is left out",
         {{std::numeric_limits<double>::quiet_NaN(), 1.0, "C:maj"}, {0.5, 1.0, "D:min"}}, {}, nullptr,
         {chordEdit(0.5, 1.0, "D:min")}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SharedEdit::list(c.chordFixes, c.wordFixes, c.words), c.expected) << c.name;
    }

    // Two words with one start (a transcription can repeat one): "word_changed" sorts before
    // "word_removed" whatever order the words came in.
    const SongWords twins{1, {transcribedWord("a", 1.0, 1.2), transcribedWord("b", 1.0, 1.3)}, "en-US"};
    // One fix applies to both words at 1.0: "a" equals the first and makes no edit, but differs
    // from "b", so only the word ending at 1.3 is changed.
    const std::vector<SharedEdit> both = SharedEdit::list({}, std::vector<WordFix>{{1.0, "a"}}, &twins);
    EXPECT_EQ(both, (std::vector<SharedEdit>{wordEdit(EditKind::wordChanged, 1.0, 1.3)}));
    // An empty fix removes both twins, so two removals with the same start follow the chord edit,
    // told apart by their ends, 1.2 and 1.3.
    const std::vector<SharedEdit> mixed =
        SharedEdit::list(std::vector<ChordFix>{{1.0, 2.0, "C:maj"}}, std::vector<WordFix>{{1.0, ""}},
                         &twins);
    EXPECT_EQ(mixed, (std::vector<SharedEdit>{chordEdit(1.0, 2.0), wordEdit(EditKind::wordRemoved, 1.0, 1.2),
                                              wordEdit(EditKind::wordRemoved, 1.0, 1.3)}));
}

TEST(SharedEditJson, ReadsStrictlyAndWritesOnlyWhatIsPresent) {
    struct ReadCase {
        const char* text;
        std::optional<SharedEdit> expected;  // nothing: the reading fails
    };
    // chord and players may be absent or null, which read the same, and an unknown member such as
    // note is ignored. kind and end cannot be left out, kind is matched with its exact case, and
    // values are not converted: "1" is no number and 1.5 is no player count.
    const ReadCase cases[] = {
        {R"({"kind":"chord","start":1.5,"end":2,"chord":"G:maj","players":3})",
         SharedEdit{EditKind::chord, 1.5, 2, "G:maj", 3}},
        {R"({"kind":"word_removed","start":1,"end":2})", wordEdit(EditKind::wordRemoved, 1, 2)},
        {R"({"kind":"word_changed","start":1,"end":2,"chord":null,"players":null})", wordEdit(EditKind::wordChanged, 1, 2)},
        {R"({"kind":"chord","start":1,"end":2,"note":"kept out","chord":"A:min"})", chordEdit(1, 2, "A:min")},
        {R"({"kind":"Chord","start":1,"end":2})", std::nullopt},
        {R"({"kind":"word_moved","start":1,"end":2})", std::nullopt},
        {R"({"kind":"chord","start":1})", std::nullopt},
        {R"({"kind":"chord","start":"1","end":2})", std::nullopt},
        {R"({"kind":"chord","start":1,"end":2,"chord":7})", std::nullopt},
        {R"({"kind":"chord","start":1,"end":2,"players":1.5})", std::nullopt},
        {R"({"start":1,"end":2})", std::nullopt},
        {R"(["chord",1,2])", std::nullopt},
    };
    for (const auto& c : cases) {
        std::optional<SharedEdit> read;
        // A refused text throws before the assignment, so read stays empty, which is what those
        // cases expect. An exception of another type would fail the test.
        try {
            read = sharedEditFromJson(json::parse(c.text));
        } catch (const json::JsonDecodeError&) {
        }
        EXPECT_EQ(read, c.expected) << c.text;
    }

    // An absent chord or player count is left out, not written as null, and a whole double keeps
    // its decimal point, so 2 becomes 2.0. The full text is compared, so member order counts too.
    EXPECT_EQ(*json::encodeJson(toJson(wordEdit(EditKind::wordRemoved, 1.25, 2))),
              R"({"kind":"word_removed","start":1.25,"end":2.0})");
    EXPECT_EQ(*json::encodeJson(toJson(SharedEdit{EditKind::chord, 0.5, 1, "E:min7", 12})),
              R"({"kind":"chord","start":0.5,"end":1.0,"chord":"E:min7","players":12})");
    // 0.30000000000000004 is the double next above 0.3 and needs 17 significant digits; a writer
    // with fewer would give 0.3 and the edit read back would differ.
    const SharedEdit edit{EditKind::chord, 0.1, 0.30000000000000004, "B:7", std::nullopt};
    EXPECT_EQ(sharedEditFromJson(json::parse(*json::encodeJson(toJson(edit)))), edit);
}

// changedWords holds word starts and, as a set, keeps one entry however many edits hit a word,
// whereas wordFixes can repeat a word.
struct MergeCase {
    const char* name;
    std::vector<SharedEdit> edits;
    std::optional<SongWords> words;
    double tolerance;
    std::vector<ChordFix> chordFixes;
    std::vector<WordFix> wordFixes;
    std::set<double> changedWords;
};

TEST(CommunityEdits, LaysOtherPlayersEditsOverTheWords) {
    const double huge = 1e300;
    // 2.25 and 0.25 are exact in binary, so the distance equals the tolerance without rounding and
    // shows that the limit is inclusive. Chord edits need a chord and a finite end after their
    // start, and they keep the order given, here 3 before 0.
    const MergeCase cases[] = {
        {"within the tolerance", {wordEdit(EditKind::wordRemoved, 2.125)}, wordsAt({2.0, 3.0}), 0.15, {}, {{2.0, ""}}, {}},
        {"beyond the tolerance", {wordEdit(EditKind::wordRemoved, 2.25)}, wordsAt({2.0, 3.0}), 0.15, {}, {}, {}},
        {"exactly the tolerance", {wordEdit(EditKind::wordRemoved, 2.25)}, wordsAt({2.0, 3.0}), 0.25, {}, {{2.0, ""}}, {}},
        {"the earlier of two equally near words", {wordEdit(EditKind::wordChanged, 1.25)}, wordsAt({1.0, 1.5}), 0.25, {}, {},
         {1.0}},
        {"the nearest, not the first within reach", {wordEdit(EditKind::wordChanged, 1.45)}, wordsAt({1.0, 1.3, 1.5}), 0.6,
         {}, {}, {1.5}},
        {"two changes of one word", {wordEdit(EditKind::wordChanged, 2.05), wordEdit(EditKind::wordChanged, 1.95)},
         wordsAt({2.0, 3.0}), 0.15, {}, {}, {2.0}},
        {"two removals of one word", {wordEdit(EditKind::wordRemoved, 2.05), wordEdit(EditKind::wordRemoved, 1.95)},
         wordsAt({2.0, 3.0}), 0.15, {}, {{2.0, ""}, {2.0, ""}}, {}},
        {"chord edits: forward spans with a chord, in order",
         {chordEdit(3, 4, "D:maj"), chordEdit(2, 2), chordEdit(1, 2, std::nullopt), chordEdit(5, 4), chordEdit(0, 1, "E:min")},
         std::nullopt, 0.15, {{3, 4, "D:maj"}, {0, 1, "E:min"}}, {}, {}},
        {"no words record", {wordEdit(EditKind::wordRemoved, 2.0), chordEdit(1, 2)}, std::nullopt, 0.15, {{1, 2, "C:maj"}}, {},
         {}},
        {"an empty word list", {wordEdit(EditKind::wordChanged, 2.0), chordEdit(1, 2)}, SongWords{}, 0.15, {{1, 2, "C:maj"}},
         {}, {}},
        {"huge and negative times match nothing",
         {wordEdit(EditKind::wordRemoved, huge), wordEdit(EditKind::wordRemoved, -huge), wordEdit(EditKind::wordChanged, -5),
          chordEdit(0, std::numeric_limits<double>::infinity())},
         wordsAt({0.0, 2.0}), 0.15, {}, {}, {}},
        {"no edits", {}, wordsAt({2.0}), 0.15, {}, {}, {}},
    };
    for (const auto& c : cases) {
        // The pointer refers into the case's own optional and is null when that is empty. A null
        // record and an empty word list both give no word fixes, while chord edits still pass.
        const CommunityEdits merged(c.edits, c.words ? &*c.words : nullptr, c.tolerance);
        EXPECT_EQ(merged.chordFixes, c.chordFixes) << c.name;
        EXPECT_EQ(merged.wordFixes, c.wordFixes) << c.name;
        EXPECT_EQ(merged.changedWords, c.changedWords) << c.name;
    }
    EXPECT_EQ(CommunityEdits({}, nullptr, 0.15), CommunityEdits::none());
    // Equal addresses show that none() hands out one shared object, not a new one per call.
    EXPECT_EQ(&CommunityEdits::none(), &CommunityEdits::none());
}

}  // namespace
