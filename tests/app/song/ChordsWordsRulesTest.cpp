// The pure decisions of the song screen's chords and words: the shown words, the words prompt, the
// menu's conditions, the texts identifying the shared-edits fetch and the user's fixes, the shared-edits
// sync's runs, and the menu entries' path lookup.

#include <gtest/gtest.h>

#include "app/song/SongMenuItem.h"
#include "app/song/chordswords/ChordsWordsRules.h"
#include "app/song/chordswords/SharedEditsSync.h"

namespace harmolade {
namespace {

using namespace chordsWords;
using Status = SongWordsStore::Status;

SongWords record(std::vector<SongWords::Word> words) {
    SongWords r;
    r.words = std::move(words);
    r.locale = "en-US";
    return r;
}

SongWords::Word word(std::string text, double start, std::optional<std::string> explicitText = std::nullopt) {
    // Every word lasts 0.4 s with confidence 0.9, a value the first test uses to recognise a word
    // that nobody touched.
    return {std::move(text), start, start + 0.4, 0.9, false, std::move(explicitText)};
}

// The edit carries no replacement text, so a wordChanged edit can mark a word as changed by others
// but cannot say what it became.
SharedEdit wordEdit(SharedEdit::Kind kind, double start) { return {kind, start, start + 0.3, std::nullopt, std::nullopt}; }

std::vector<std::string> texts(const std::vector<SongWords::Word>& words) {
    std::vector<std::string> out;
    for (const auto& w : words) out.push_back(w.text);
    return out;
}

TEST(ChordsWordsRules, ShownWordsApplySwearWordsCommunityAndOwnFixesInOrder) {
    // The second word has both a masked text and an explicit one; the flag given to shownWords
    // selects between them.
    const SongWords words = record({word("hello", 1.0), word("f**k", 2.0, "fuck"), word("there", 3.0), word("now", 4.0)});

    EXPECT_EQ(texts(shownWords(words, false, CommunityEdits::none(), std::nullopt)),
              (std::vector<std::string>{"hello", "f**k", "there", "now"}));
    EXPECT_EQ(texts(shownWords(words, true, CommunityEdits::none(), std::nullopt)),
              (std::vector<std::string>{"hello", "fuck", "there", "now"}));

    // Others changed "there" (3.0) and "now" (4.0), removed "hello" 0.1 s off its start; a removal
    // 0.2 s away from every word does nothing.
    const std::vector<SharedEdit> edits{wordEdit(SharedEdit::Kind::wordChanged, 3.0),
                                        wordEdit(SharedEdit::Kind::wordChanged, 4.05),
                                        wordEdit(SharedEdit::Kind::wordRemoved, 1.1),
                                        wordEdit(SharedEdit::Kind::wordRemoved, 2.2)};
    // Edits are matched to words by start time, at most 0.15 s apart: 1.1 finds the word at 1.0
    // and 4.05 the one at 4.0, but 2.2 is too far from 2.0.
    const CommunityEdits community(edits, &words, 0.15);
    // The user's own fix of a word another player removed brings it back with the user's text.
    const std::vector<WordFix> own{{1.0, "hullo"}, {4.0, "then"}};
    // The user's fixes are applied after the edits of others. "hello" was removed by them but
    // returns as "hullo", "there" keeps its text because the edit has none to give, and "now"
    // becomes "then".
    const auto shown = shownWords(words, false, community, own);
    ASSERT_EQ(texts(shown), (std::vector<std::string>{"hullo", "f**k", "there", "then"}));
    EXPECT_EQ(shown[2].confidence, std::optional<double>(0.0));  // changed by others, no fix: 0, present
    EXPECT_NE(shown[3].confidence, std::optional<double>(0.0));  // changed by others, then fixed by the user
    // The removal at 2.2 matched no word, so this one keeps the confidence it was recorded with.
    EXPECT_EQ(shown[1].confidence, std::optional<double>(0.9));

    // Without the user's fix the removal of another player holds.
    EXPECT_EQ(texts(shownWords(words, false, community, std::nullopt)), (std::vector<std::string>{"f**k", "there", "now"}));
}

TEST(ChordsWordsRules, PromptFollowsItsRulesInOrder) {
    // A record without words differs from no record at all: the first means that listening found
    // nothing, while a null pointer means that there is no result yet.
    const SongWords empty = record({});
    const SongWords some = record({word("a", 1)});
    struct Case {
        const char* name;
        PromptInputs in;
        WordsPrompt expected;
    };
    // The inputs are the run's status, the record, whether the stems are ready, the stored answer
    // about automatic words, and whether the words were removed. Cases often satisfy a later rule
    // as well, to pin the order: the first has an empty record, no stems, no answer and removed
    // words, yet the running status decides. The second has failed but still reports nothingHeard,
    // because a record exists. The answer must be exactly "on", so "On" leads to an offer.
    const std::vector<Case> cases{
        {"running beats everything", {Status::running, &empty, false, "", true}, WordsPrompt::running},
        {"a record without words", {Status::failed, &empty, true, "on", false}, WordsPrompt::nothingHeard},
        {"failed", {Status::failed, nullptr, true, "on", false}, WordsPrompt::failed},
        {"stems not ready", {std::nullopt, nullptr, false, "on", false}, WordsPrompt::notReady},
        {"unanswered", {std::nullopt, nullptr, true, "", false}, WordsPrompt::ask},
        {"automatic off", {std::nullopt, nullptr, true, "off", false}, WordsPrompt::offer},
        {"any other answer", {std::nullopt, nullptr, true, "On", false}, WordsPrompt::offer},
        {"on, words removed", {std::nullopt, nullptr, true, "on", true}, WordsPrompt::offer},
        {"on, no record", {std::nullopt, nullptr, true, "on", false}, WordsPrompt::running},
        {"on, a record with words", {std::nullopt, &some, true, "on", false}, WordsPrompt::running},
    };
    for (const Case& c : cases) EXPECT_EQ(promptFor(c.in), c.expected) << c.name;
}

TEST(ChordsWordsRules, WordsSectionHiddenWhileRunningOnly) {
    // Both flags must hold for the section to be shown, and then a running status alone hides it;
    // a failed run leaves it in place.
    EXPECT_TRUE(wordsSectionShown(true, true, std::nullopt));
    EXPECT_TRUE(wordsSectionShown(true, true, Status::failed));
    EXPECT_FALSE(wordsSectionShown(true, true, Status::running));
    EXPECT_FALSE(wordsSectionShown(false, true, std::nullopt));
    EXPECT_FALSE(wordsSectionShown(true, false, std::nullopt));
}

TEST(ChordsWordsRules, KeysAndFingerprints) {
    EXPECT_EQ(sharedEditsKey("", std::nullopt, std::nullopt, false), "|-1.0|0.0|false");
    EXPECT_EQ(sharedEditsKey("on", 0.25, 183.5, true), "on|0.25|183.5|true");
    EXPECT_EQ(sharedEditsKey("off", 1.0, 200.0, false), "off|1.0|200.0|false");

    const SongWords three = record({word("a", 1), word("b", 2), word("c", 3)});
    // Fixes never made read "null" and an emptied list reads "[]", so the two give different keys.
    // The last part is the number of words, or -1 without a record.
    EXPECT_EQ(sharedFixesKey(std::nullopt, std::nullopt, nullptr), "null|null|-1");
    const std::string empty = sharedFixesKey(std::vector<ChordFix>{}, std::vector<WordFix>{}, &three);
    EXPECT_EQ(empty, "[]|[]|3");
    const std::string one = sharedFixesKey(std::vector<ChordFix>{{1.0, 2.0, "G:maj"}}, std::vector<WordFix>{}, &three);
    EXPECT_NE(one, empty);
    // Same span and same count, different chord: the key has to follow the content of a fix, or
    // replacing one chord by another would go unnoticed.
    EXPECT_NE(sharedFixesKey(std::vector<ChordFix>{{1.0, 2.0, "A:min"}}, std::vector<WordFix>{}, &three), one);
    // A word fix with empty text still counts as a fix.
    EXPECT_NE(sharedFixesKey(std::vector<ChordFix>{}, std::vector<WordFix>{{1.0, ""}}, &three), empty);
}

TEST(ChordsWordsRules, EditsFromOthersCountsEveryFetchedEdit) {
    EXPECT_EQ(editsFromOthersText(1), "1 edit from other players");
    EXPECT_EQ(editsFromOthersText(3), "3 edits from other players");
    EXPECT_EQ(editsFromOthersText(50), "50 edits from other players");
}

TEST(SharedEditsSync, FetchesPerKeyAndUploadsPerFingerprintAfterTheFirst) {
    std::string key = "k1";
    std::string fixes = "f1";
    std::vector<SharedEditsSync::Run> runs;
    int uploads = 0;
    // The sync reads both texts through callbacks, so the test changes them by assigning to key
    // and fixes and then announces the change. Without the announcement nothing is compared.
    SharedEditsSync sync([&] { return key; }, [&] { return fixes; }, [&](SharedEditsSync::Run r) { runs.push_back(r); },
                         [&] { ++uploads; });

    // Nothing happens before the song is shown.
    key = "k0";
    sync.keyInputChanged();
    fixes = "f0";
    sync.fixesInputChanged();
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(uploads, 0);

    // Appearing starts the first fetch and takes "f0" as the fingerprint to compare with, so fixes
    // that exist already are not uploaded merely because the song is opened.
    sync.appear();
    ASSERT_EQ(runs.size(), 1U);
    EXPECT_EQ(uploads, 0);  // the first fingerprint is only taken
    EXPECT_TRUE(sync.isCurrent(runs[0]));

    sync.keyInputChanged();  // same text
    sync.fixesInputChanged();
    EXPECT_EQ(runs.size(), 1U);
    EXPECT_EQ(uploads, 0);

    fixes = "f2";
    // "f2" differs from the "f0" taken on appearing, which is what triggers the upload.
    sync.fixesInputChanged();
    EXPECT_EQ(uploads, 1);
    EXPECT_EQ(runs.size(), 1U);  // an upload does not fetch

    key = "k2";
    sync.keyInputChanged();
    ASSERT_EQ(runs.size(), 2U);
    // A new run makes the earlier one outdated, so whoever waits for its answer can see that it
    // came too late and drop it.
    EXPECT_FALSE(sync.isCurrent(runs[0]));
    EXPECT_TRUE(sync.isCurrent(runs[1]));

    sync.disappear();
    // Leaving the song outdates the last run as well, even though no newer one has replaced it.
    EXPECT_FALSE(sync.isCurrent(runs[1]));
    key = "k3";
    sync.keyInputChanged();
    EXPECT_EQ(runs.size(), 2U);
}

TEST(SongMenuItems, RunByPathAndDescribedForViews) {
    // A adds 1 and B adds 10, so the final 10 proves that B ran once and A did not run at all.
    int ran = 0;
    const std::vector<SongMenuItem> items{
        SongMenuItem::label("Label", "person.2"),
        SongMenuItem::submenu("Menu", "", {SongMenuItem::button("A", "", [&] { ran += 1; }),
                                            SongMenuItem::button("B", "", [&] { ran += 10; })}),
    };
    EXPECT_FALSE(runMenuItem(items, {0}));  // a label does nothing
    EXPECT_FALSE(runMenuItem(items, {1}));  // nor does a submenu itself
    // Each number in the path is an index one level deeper: item 1 is the submenu and its child 1
    // is B.
    EXPECT_TRUE(runMenuItem(items, {1, 1}));
    // An index past the last child is refused, as is the empty path below, so an outdated path
    // from a view runs nothing.
    EXPECT_FALSE(runMenuItem(items, {1, 2}));
    EXPECT_FALSE(runMenuItem(items, {}));
    EXPECT_EQ(ran, 10);

    // Views get plain maps instead of the items; a submenu carries its entries nested under
    // "children".
    const QVariantList views = menuItemsForViews(items);
    ASSERT_EQ(views.size(), 2);
    const QVariantMap menu = views[1].toMap();
    EXPECT_EQ(menu["kind"].toString(), "submenu");
    EXPECT_EQ(menu["children"].toList().size(), 2);
    EXPECT_EQ(views[0].toMap()["role"].toString(), "normal");
}

}  // namespace
}  // namespace harmolade
