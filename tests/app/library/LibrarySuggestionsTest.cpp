// "Songs to learn": when the suggestions are fetched, which are shown, when they are reported, and
// what a click on one does.

#include <gtest/gtest.h>

#include "app/library/LibraryList.h"
#include "app/shell/AppCommands.h"
#include "tests/app/library/LibraryScene.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;

namespace {

// Headers, footers and library songs give no suggestion and are skipped, so the titles come out in
// the order shown.
std::vector<std::string> shownTitles(const LibraryList& list) {
    std::vector<std::string> titles;
    for (int row = 0; row < list.rowCount(); ++row)
        if (const auto suggestion = list.suggestionAt(row)) titles.push_back(suggestion->title);
    return titles;
}

std::vector<Catalog::Suggestion> numbered(int count) {
    std::vector<Catalog::Suggestion> list;
    for (int n = 1; n <= count; ++n) list.push_back(suggestion("Song " + std::to_string(n), "Artist"));
    return list;
}

int count(const std::vector<std::string>& events, const std::string& name) {
    return static_cast<int>(std::count(events.begin(), events.end(), name));
}

// Loads and waits for the fetched list to arrive.
void load(LibraryScene& scene, LibraryViewModel& model) {
    // The counter tells whether a request was made at all. When the model declines to fetch there
    // is nothing to wait for; otherwise the event loop has to run for the result to reach the
    // list.
    const int before = scene.fetches;
    model.loadSuggestions();
    if (scene.fetches > before) spinEvents(std::chrono::milliseconds(10));
}

}  // namespace

// Tries the three combinations in which a condition is missing, then the one that fetches. The
// counter runs on through the whole test.
TEST(LibrarySuggestions, NothingIsFetchedSignedOutOrUnlinked) {
    LibraryScene scene;
    // There is something to serve from the start, so an empty section below comes from the
    // conditions and not from an empty catalogue.
    scene.served = numbered(3);
    auto model = scene.makeModel();
    for (const auto& [signedIn, linked] : {std::pair{false, false}, {false, true}, {true, false}}) {
        scene.signedIn = signedIn;
        scene.linked = linked;
        load(scene, *model);
        EXPECT_EQ(scene.fetches, 0);
        EXPECT_TRUE(shownTitles(*model->list()).empty());
    }

    // Linked and signed in: shown; signed out again: gone, with no further request.
    scene.signedIn = scene.linked = true;
    model->viewShown();
    ASSERT_TRUE(waitUntil([&] { return !shownTitles(*model->list()).empty(); }));
    // The library has no songs here, and the section's header is the first row.
    EXPECT_EQ(model->list()->rows().front().text, QString::fromUtf8(LibraryList::kSuggestionsHeader));
    scene.signedIn = false;
    load(scene, *model);
    // The one request came from viewShown(). Loading while signed out clears the section without
    // asking again.
    EXPECT_EQ(scene.fetches, 1);
    EXPECT_TRUE(shownTitles(*model->list()).empty());
    EXPECT_EQ(scene.events(), std::vector<std::string>{"suggestions_shown"});
}

// Eight suggestions are served. One matches a song in the library, which leaves seven, and the
// first five of those are shown.
TEST(LibrarySuggestions, AtMostFiveOfTheSongsTheLibraryLacksAreShown) {
    LibraryScene scene;
    scene.signedIn = scene.linked = true;
    scene.addSong("Song", "the band");
    scene.served = numbered(7);
    // Counts as the library's "Song" by "the band" despite the suffix and the capitals. It goes
    // first in the list, so it would head the section if it were not filtered out.
    scene.served.insert(scene.served.begin(), suggestion("Song (Official Video)", "The Band"));
    auto model = scene.makeModel();
    load(scene, *model);

    EXPECT_EQ(shownTitles(*model->list()),
              (std::vector<std::string>{"Song 1", "Song 2", "Song 3", "Song 4", "Song 5"}));
    const auto& rows = model->list()->rows();
    // Row 0 is the header, rows 1 to 5 are the suggestions, and the footer follows at 6.
    EXPECT_EQ(rows[6].kind, LibraryList::Kind::footer);
    EXPECT_EQ(rows[6].text,
              QStringLiteral("From your music library, with a recording and tab other players use."));

    // Typing hides the section; clearing the search brings it back.
    model->setQuery(QStringLiteral("song"));
    // Every suggestion's title contains the query, and still none is shown.
    EXPECT_TRUE(shownTitles(*model->list()).empty());
    model->setQuery(QString());
    EXPECT_EQ(shownTitles(*model->list()).size(), 5u);

    // A song that arrives in the library leaves the section.
    scene.addSong("Song 1", "ARTIST");
    // No new fetch is made: reloading the library is enough to filter the list again, and the
    // artist matches whatever its case.
    EXPECT_EQ(shownTitles(*model->list()).front(), "Song 2");
}

// A report depends on whether the list differs from the one reported before, not on how often it
// is fetched.
TEST(LibrarySuggestions, TheSameListIsReportedOnce) {
    LibraryScene scene;
    scene.signedIn = scene.linked = true;
    scene.served = numbered(3);
    auto model = scene.makeModel();
    load(scene, *model);
    load(scene, *model);
    EXPECT_EQ(count(scene.events(), "suggestions_shown"), 1);
    EXPECT_EQ(std::get<std::int64_t>(scene.analytics.lastProperties("suggestions_shown")->at("count")), 3);

    std::swap(scene.served[0], scene.served[1]);  // reordered: a different list
    load(scene, *model);
    EXPECT_EQ(count(scene.events(), "suggestions_shown"), 2);

    scene.served.clear();  // a failed request: nothing to report, the section goes
    load(scene, *model);
    EXPECT_EQ(count(scene.events(), "suggestions_shown"), 2);
    EXPECT_TRUE(shownTitles(*model->list()).empty());
}

TEST(LibrarySuggestions, ATapSearchesForTheSongAndClosingTheSheetClearsTheSearch) {
    LibraryScene scene;
    scene.signedIn = scene.linked = true;
    // The two differ in owner flag and player count, so the reported properties show which one was
    // tapped.
    scene.served = {suggestion("First", "A", 12, true), suggestion("Second", "B", 40, false)};
    auto model = scene.makeModel();
    load(scene, *model);
    const int secondRow = 2;  // under the header
    ASSERT_EQ(model->list()->suggestionAt(secondRow)->title, "Second");

    // One tap does four things, checked in turn: it reports the event, remembers the suggestion,
    // fills in the search text and opens the find sheet.
    model->suggestionTapped(secondRow);
    const auto properties = scene.analytics.lastProperties("suggestion_tapped");
    ASSERT_TRUE(properties.has_value());
    EXPECT_EQ(std::get<bool>(properties->at("owned")), false);
    EXPECT_EQ(std::get<std::int64_t>(properties->at("players")), 40);
    ASSERT_EQ(scene.remembered.size(), 1u);
    EXPECT_EQ(scene.remembered.front().tabUrl, "https://tabs.example/Second");
    EXPECT_EQ(model->findQuery(), QStringLiteral("Second"));
    EXPECT_TRUE(scene.commands.showFind());

    const int fetches = scene.fetches;
    model->findClosed();
    EXPECT_TRUE(model->findQuery().isEmpty());
    EXPECT_FALSE(scene.commands.showFind());
    // Closing the sheet asks for the suggestions again. The count is read without running the
    // event loop, so the request has to start inside findClosed().
    EXPECT_EQ(scene.fetches, fetches + 1);

    // A row that is not a suggestion does nothing.
    model->suggestionTapped(0);
    // Row 0 is the header and 99 lies past the end. Neither holds a suggestion, so the one
    // remembered earlier stays the only one.
    model->suggestionTapped(99);
    EXPECT_EQ(scene.remembered.size(), 1u);
}
