// The find-a-song sheet's state driven without a screen: searching, the hint, selection, rows and adds.

#include <fstream>

#include <QLocale>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "app/finding/FindSongModel.h"
#include "app/finding/FoundSongText.h"
#include "tests/app/finding/FakeFindSongServices.h"
#include "tests/app/shell/ManualScheduler.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;

namespace {

// The id becomes the row key with its prefix, so fileHit("a", "A") is found as file/a. The path
// may stay empty in tests that never import the hit.
FoundSong fileHit(const QString& id, const QString& title, const std::filesystem::path& file = {}) {
    FoundSong hit;
    hit.id = QStringLiteral("file/") + id;
    hit.title = title;
    hit.artist = QStringLiteral("Artist");
    hit.origin = FoundSong::File{QUrl::fromLocalFile(QString::fromStdString(file.string()))};
    return hit;
}

// A hit that is listed but can't be chosen. Its reason, Protected, turns up as the detail text of
// its row.
FoundSong unavailableHit(const QString& id) {
    FoundSong hit;
    hit.id = QStringLiteral("music/") + id;
    hit.title = id;
    hit.origin = FoundSong::Unavailable{QStringLiteral("Protected")};
    return hit;
}

// Ids are random, so a test that needs to name an account's section reads the id back from the
// account it stored.
SourceAccount account(const QString& name, SourceKind kind = SourceKind::jellyfin) {
    SourceAccount a;
    a.id = Uuid::random();
    a.kind = kind;
    a.name = name;
    a.baseURL = QUrl(QStringLiteral("http://127.0.0.1:1"));
    return a;
}

// Holds one sheet with its fakes and manual clock. A test can create two side by side, such as a
// plain one and a replacing one, without shared state. The callbacks point back to this struct, so
// it must not be moved while the model lives.
struct Sheet {
    TemporaryFolder folder;
    std::shared_ptr<FakeFindSongServices> services = std::make_shared<FakeFindSongServices>(folder.path());
    ManualScheduler scheduler;
    std::vector<Uuid> picked;
    int dismissed = 0;
    std::unique_ptr<FindSongModel> model;

    // Both arguments are optional. Given a song to upgrade and no initial text, the model fills
    // the field from the song's title.
    void make(std::optional<Song> upgrading = std::nullopt, std::optional<QString> initial = std::nullopt) {
        FindSongModel::Setup setup;
        setup.upgrading = std::move(upgrading);
        setup.initialQuery = std::move(initial);
        setup.onPicked = [this](const Uuid& id) { picked.push_back(id); };
        setup.dismiss = [this] { ++dismissed; };
        setup.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        model = std::make_unique<FindSongModel>(services, scheduler, std::move(setup));
        model->open();
    }

    // Copies the ids out under the log's mutex, so a test can poll while searches are still being
    // logged. They come in logging order, which need not be the order of the sections.
    std::vector<QString> searchedIDs() {
        std::lock_guard lock(services->log->mutex);
        std::vector<QString> ids;
        for (const auto& [id, text] : services->log->searches) ids.push_back(id);
        return ids;
    }
    // Holds one entry for each provider asked, not for each query: a single search of three
    // providers adds its text three times.
    std::vector<QString> searchedTexts() {
        std::lock_guard lock(services->log->mutex);
        std::vector<QString> texts;
        for (const auto& [id, text] : services->log->searches) texts.push_back(text);
        return texts;
    }
    // Types, waits out the pause and lets every section answer.
    void search(const QString& text) {
        model->setQuery(text);
        scheduler.advance(FindSongModel::typingPause);
        // This doesn't ask for sections or rows, because a blank query starts no search and has to
        // get through here as well.
        ASSERT_TRUE(waitUntil([&] { return !model->isSearching(); }));
        spinEvents(20ms);
    }
    // The keys follow the displayed order and include headers, messages and links as well as hits.
    std::vector<QString> rowKeys() {
        std::vector<QString> keys;
        for (const auto& row : model->rows().rows()) keys.push_back(row.key);
        return keys;
    }
    // Gives a pointer into the model's own list, or null when no row has the key. Look the row up
    // again after anything that may rebuild the list.
    const FindSongRow* row(const QString& key) {
        for (const auto& r : model->rows().rows())
            if (r.key == key) return &r;
        return nullptr;
    }
    int rowIndex(const QString& key) { return model->rows().indexOf(key); }
};

// The item is a QString, so tests can pass plain literals and have them converted once.
bool contains(const std::vector<QString>& list, const QString& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

TEST(FindSongModel, SearchesOncePerPauseInTyping) {
    Sheet sheet;
    sheet.make();
    sheet.scheduler.advance(FindSongModel::typingPause);  // the empty field on opening asks nobody
    sheet.model->setQuery(QStringLiteral("a"));
    // Just short of the pause nobody is asked. The one millisecond below completes the 300 and
    // starts the search.
    sheet.scheduler.advance(299ms);
    EXPECT_TRUE(sheet.searchedTexts().empty());
    sheet.scheduler.advance(1ms);
    // Without accounts there are three providers: the library, music and files. One search
    // therefore logs three entries.
    ASSERT_TRUE(waitUntil([&] { return sheet.searchedTexts().size() == 3; }));
    auto ids = sheet.searchedIDs();
    // The providers may log in any order, so the ids are sorted before comparing.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<QString>{"files", "library", "music"}));

    // Each change restarts the pause. The texts arrive at 0, 100 and 200 ms, so the only search is
    // due at 500 ms and asks for abcd.
    sheet.model->setQuery(QStringLiteral("ab"));
    sheet.scheduler.advance(100ms);
    sheet.model->setQuery(QStringLiteral("abc"));
    sheet.scheduler.advance(100ms);
    sheet.model->setQuery(QStringLiteral("abcd"));
    sheet.scheduler.advance(300ms);
    ASSERT_TRUE(waitUntil([&] { return sheet.searchedTexts().size() == 6; }));
    // The wait above ends as soon as six entries exist. Running events a little longer gives any
    // surplus search the chance to appear.
    spinEvents(20ms);
    const auto texts = sheet.searchedTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), QStringLiteral("abcd")), 3);
    EXPECT_EQ(texts.size(), 6u);
}

TEST(FindSongModel, OpeningFillsFocusesAndSearches) {
    Sheet withQuery;
    // An initial text counts as typed: it is in the field at once but searched only after the
    // usual pause.
    withQuery.make(std::nullopt, QStringLiteral("Blackbird"));
    EXPECT_EQ(withQuery.model->query(), "Blackbird");
    EXPECT_TRUE(withQuery.model->fieldFocused());
    EXPECT_EQ(withQuery.model->title(), "Add a song");
    withQuery.scheduler.advance(300ms);
    ASSERT_TRUE(waitUntil([&] { return withQuery.searchedTexts().size() == 3; }));
    EXPECT_EQ(withQuery.searchedTexts().front(), "Blackbird");

    Sheet replacing;
    Song song;
    song.id = Uuid::random();
    song.title = "Yesterday";
    // No initial text is given here, so the title Yesterday becomes the query.
    replacing.make(song);
    EXPECT_EQ(replacing.model->title(), "Find your copy");
    EXPECT_EQ(replacing.model->query(), "Yesterday");
    EXPECT_TRUE(replacing.model->replacing());  // the sheet leaves out "Have an audio file?"
    replacing.scheduler.advance(300ms);
    // Two searches and not three: the library is left out while replacing, as the check below
    // confirms.
    ASSERT_TRUE(waitUntil([&] { return replacing.searchedTexts().size() == 2; }));
    EXPECT_FALSE(contains(replacing.searchedIDs(), "library"));
}

TEST(FindSongModel, VideoLinksAreOfferedUnlessReplacing) {
    const QString link = QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ");
    Sheet sheet;
    sheet.make();
    sheet.model->setQuery(link);
    EXPECT_EQ(sheet.model->showing(), "video");
    EXPECT_EQ(sheet.model->typedVideoID(), QStringLiteral("dQw4w9WgXcQ"));
    // More than three times the typing pause passes, so the empty log means the link is never
    // searched, not that the search is still due.
    sheet.scheduler.advance(1s);
    spinEvents(20ms);
    EXPECT_TRUE(sheet.searchedTexts().empty());

    Song song;
    song.id = Uuid::random();
    song.title = "Song";
    Sheet replacing;
    replacing.make(song);
    // While replacing, the link is ordinary text: the results stay up and both providers get it
    // word for word.
    replacing.model->setQuery(link);
    EXPECT_EQ(replacing.model->showing(), "results");
    replacing.scheduler.advance(300ms);
    ASSERT_TRUE(waitUntil([&] { return replacing.searchedTexts().size() == 2; }));
    EXPECT_EQ(replacing.searchedTexts().front(), link);
}

TEST(FindSongModel, VideoLinkShapes) {
    // The scheme may be missing but ftp is refused. The host is compared as a whole name or
    // subdomain, as notyoutube.com also ends in youtube.com. A value such as short, with five
    // characters, is no video id, and an id without a link is treated as search text.
    const std::vector<std::pair<QString, std::optional<QString>>> cases = {
        {"youtu.be/dQw4w9WgXcQ", "dQw4w9WgXcQ"},
        {"https://m.youtube.com/watch?v=dQw4w9WgXcQ&t=3", "dQw4w9WgXcQ"},
        {"https://www.youtube.com/shorts/dQw4w9WgXcQ", "dQw4w9WgXcQ"},
        {"https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ", "dQw4w9WgXcQ"},
        {"https://notyoutube.com/watch?v=dQw4w9WgXcQ", std::nullopt},
        {"https://www.youtube.com/watch?v=short", std::nullopt},
        {"ftp://youtu.be/dQw4w9WgXcQ", std::nullopt},
        {"dQw4w9WgXcQ", std::nullopt},
        {"let it be", std::nullopt},
    };
    Sheet sheet;
    sheet.make();
    for (const auto& [text, expected] : cases) {
        // The clock isn't advanced, so the link has to be recognised from the text alone as soon
        // as it is set.
        sheet.model->setQuery(text);
        EXPECT_EQ(sheet.model->typedVideoID(), expected) << text.toStdString();
    }
}

TEST(FindSongModel, HintNamesEveryAccount) {
    Sheet sheet;
    sheet.make();
    // Spaces alone count as an empty field, so the hint stays.
    sheet.model->setQuery(QStringLiteral("   "));
    EXPECT_EQ(sheet.model->showing(), "hint");
    EXPECT_EQ(sheet.model->hint(), "Search your Music library, files on this computer, or paste a YouTube link.");
    EXPECT_TRUE(sheet.model->showsConnectButton());

    // A server connected while the hint shows is named at once, with no search in between.
    QSignalSpy named(sheet.model.get(), &FindSongModel::accountsChanged);
    sheet.services->setAccounts({account("Home")});
    EXPECT_EQ(named.count(), 1);
    EXPECT_EQ(sheet.model->hint(),
              "Search your Music library, files on this computer, and Home, or paste a YouTube link.");
    EXPECT_FALSE(sheet.model->showsConnectButton());

    // Assigned directly, without the notification setAccounts gave. The hint below is still right
    // because it is worked out from the current accounts whenever it is read.
    sheet.services->accountList = {account("A"), account("B"), account("C")};
    // B has no stored secret. The hint names it all the same, but no provider is made for it, so
    // the list below has only A and C.
    sheet.services->withoutSecret = {sheet.services->accountList[1].id};
    EXPECT_EQ(sheet.model->hint(),
              "Search your Music library, files on this computer, and A, B, and C, or paste a YouTube link.");
    std::vector<QString> ids;
    for (const auto& p : sheet.model->providers()) ids.push_back(p->id());
    // The order is fixed: library, music, the servers in account order, then files.
    EXPECT_EQ(ids, (std::vector<QString>{"library", "music",
                                         QString::fromStdString(sheet.services->accountList[0].id.toString()),
                                         QString::fromStdString(sheet.services->accountList[2].id.toString()),
                                         "files"}));
}

TEST(FindSongModel, BlankQueryShowsNoBuySection) {
    Sheet sheet;
    sheet.make();
    // The pause is waited out in full, so a search or a buy section would have had its chance to
    // appear.
    sheet.search(QStringLiteral("  \t "));
    EXPECT_EQ(sheet.model->showing(), "hint");
    EXPECT_EQ(sheet.row("header/buy"), nullptr);
}

TEST(FindSongModel, SelectionFollowsHitsAndKeys) {
    Sheet sheet;
    // The music hit comes before the files but can't be played, so the first choice has to pass
    // over it.
    sheet.services->answers["music"] = std::vector<FoundSong>{unavailableHit("x1")};
    sheet.services->answers["files"] =
        std::vector<FoundSong>{fileHit("a", "A"), fileHit("b", "B"), fileHit("c", "C")};
    sheet.make();
    sheet.search(QStringLiteral("song"));
    EXPECT_EQ(sheet.model->chosen(), QStringLiteral("file/a"));  // the first playable hit

    // Keys move the choice and stop at both ends.
    sheet.model->moveSelection(-1);
    EXPECT_EQ(sheet.model->chosen(), QStringLiteral("file/a"));
    // Three steps down from a reach b, then c, then stay at c. The two steps up further on lead
    // back to a.
    sheet.model->moveSelection(+1);
    sheet.model->moveSelection(+1);
    sheet.model->moveSelection(+1);
    EXPECT_EQ(sheet.model->chosen(), QStringLiteral("file/c"));
    sheet.model->moveSelection(-1);
    sheet.model->moveSelection(-1);

    // A choice that survives while another section fills stays.
    sheet.services->heldProvider = QStringLiteral("music");
    sheet.model->setQuery(QStringLiteral("son"));
    sheet.scheduler.advance(300ms);
    ASSERT_TRUE(waitUntil([&] { return sheet.row("file/a") != nullptr && sheet.services->held; }));
    sheet.model->moveSelection(+1);
    ASSERT_EQ(sheet.model->chosen(), QStringLiteral("file/b"));
    // The late hit is playable and its section stands above files, so choosing the first hit
    // afresh would jump to file/m.
    sheet.services->held->addResult(SearchAnswer(std::vector<FoundSong>{fileHit("m", "M")}));
    sheet.services->held->finish();
    ASSERT_TRUE(waitUntil([&] { return !sheet.model->isSearching(); }));
    spinEvents(20ms);
    // Makes sure the late hit has really arrived, since otherwise the unchanged choice would prove
    // nothing.
    ASSERT_NE(sheet.row("file/m"), nullptr);
    EXPECT_EQ(sheet.model->chosen(), QStringLiteral("file/b"));
    // Stops holding music back, or the next search would never finish.
    sheet.services->heldProvider.clear();
    // A new search whose hits lack the choice selects its first hit.
    sheet.services->answers["files"] = std::vector<FoundSong>{fileHit("y", "Y"), fileHit("z", "Z")};
    sheet.search(QStringLiteral("so"));
    EXPECT_EQ(sheet.model->chosen(), QStringLiteral("file/y"));
    ASSERT_NE(sheet.row("file/y"), nullptr);
    EXPECT_TRUE(sheet.row("file/y")->chosen);
    EXPECT_FALSE(sheet.row("file/z")->chosen);
}

TEST(FindSongModel, SelectionStepTable) {
    const std::vector<QString> ids = {"a", "b", "c"};
    struct Case {
        std::optional<QString> chosen;
        int step;
        std::optional<QString> expected;
    };
    // With no choice, or one no longer listed, a step down starts at the first id and a step up at
    // the last. From a listed id the step stops at the ends and does not wrap round.
    const std::vector<Case> cases = {
        {std::nullopt, +1, "a"}, {std::nullopt, -1, "c"}, {"gone", +1, "a"}, {"gone", -1, "c"},
        {"c", +1, "c"},          {"a", -1, "a"},          {"a", +1, "b"},    {"b", -1, "a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindSongModel::nextSelection(ids, c.chosen, c.step), c.expected)
            << c.chosen.value_or("none").toStdString() << " " << c.step;
    // With nothing to select, a step leaves no selection at all.
    EXPECT_EQ(FindSongModel::nextSelection({}, std::nullopt, +1), std::nullopt);
}

TEST(FindSongModel, OnlyUnavailableHitsOfferToBuy) {
    Sheet sheet;
    sheet.services->answers["music"] = std::vector<FoundSong>{unavailableHit("x1"), unavailableHit("x2")};
    // One section fails while another finds only unavailable hits. Together they count as nothing
    // playable, which is what brings up the buy section.
    sheet.services->answers["files"] = SearchFailure{QStringLiteral("The search broke off.")};
    BuyOptions::Offer offer;
    offer.title = QStringLiteral("x");
    offer.url = QUrl(QStringLiteral("https://store.example/x"));
    sheet.services->offer = offer;
    sheet.make();
    sheet.search(QStringLiteral("x"));
    EXPECT_EQ(sheet.model->chosen(), std::nullopt);
    // Unavailable rows are passed over by the keys too, so there is still no choice and the submit
    // below has nothing to add.
    sheet.model->moveSelection(+1);
    EXPECT_EQ(sheet.model->chosen(), std::nullopt);
    sheet.model->submit();
    spinEvents(20ms);
    EXPECT_TRUE(sheet.services->imports.empty());

    // The offer is looked up separately from the sections, so its row can appear after the search
    // has ended.
    ASSERT_TRUE(waitUntil([&] { return sheet.row(QStringLiteral("buy/") + offer.id()) != nullptr; }));
    // One look-up was made, with the typed text and the region taken from the locale set in make.
    EXPECT_EQ(sheet.services->offerLookups, (std::vector<QString>{"x/US"}));
    const auto keys = sheet.rowKeys();
    ASSERT_NE(sheet.row("buy/headline"), nullptr);
    EXPECT_EQ(sheet.row("buy/headline")->title, "\u201Cx\u201D isn't in your music yet.");
    // This offer has no price, so the row shows just the store's name.
    EXPECT_EQ(sheet.row(QStringLiteral("buy/") + offer.id())->trailing, "iTunes Store");
    EXPECT_TRUE(sheet.row("music/x1")->unavailable);
    EXPECT_FALSE(sheet.row("music/x1")->enabled);
    EXPECT_EQ(sheet.row("music/x1")->detail, "Protected");
    // The failed section shows its header and message; the library found nothing and is not shown.
    EXPECT_EQ(sheet.row("failure/files")->title, "The search broke off.");
    EXPECT_EQ(sheet.row("header/library"), nullptr);
    // The store links open in the browser.
    sheet.model->activateRow(sheet.rowIndex(QStringLiteral("buy/") + offer.id()));
    // This row opens the settings and not the browser, so just one address is recorded as opened.
    sheet.model->activateRow(sheet.rowIndex("buy/connect"));
    ASSERT_EQ(sheet.services->opened.size(), 1u);
    EXPECT_EQ(sheet.services->opened[0], offer.url);
    EXPECT_EQ(sheet.services->settingsOpened, 1);
}

TEST(FindSongModel, OffersOnlyHttpAddresses) {
    Sheet sheet;
    // A search that succeeds and finds nothing also leads to an offer, just as a failed one does.
    sheet.services->answers["files"] = std::vector<FoundSong>{};
    BuyOptions::Offer offer;
    offer.title = QStringLiteral("x");
    // The row is still shown for such an address. The check comes on activation, which must not
    // hand anything but a web address to the system.
    offer.url = QUrl(QStringLiteral("file:///etc/passwd"));
    sheet.services->offer = offer;
    sheet.make();
    sheet.search(QStringLiteral("x"));
    ASSERT_TRUE(waitUntil([&] { return sheet.row(QStringLiteral("buy/") + offer.id()) != nullptr; }));
    sheet.model->activateRow(sheet.rowIndex(QStringLiteral("buy/") + offer.id()));
    EXPECT_TRUE(sheet.services->opened.empty());
}

TEST(FindSongModel, LateOfferOfARestartedLookupIsDropped) {
    Sheet sheet;
    // Look-ups now stay unanswered in pendingOffers until the test completes them, so an answer
    // can be made to arrive late.
    sheet.services->offersWait = true;
    BuyOptions::Offer stale;
    stale.title = QStringLiteral("stale");
    stale.url = QUrl(QStringLiteral("https://store.example/stale"));
    sheet.make();
    sheet.search(QStringLiteral("x"));
    ASSERT_EQ(sheet.services->pendingOffers.size(), 1u);
    sheet.services->answers["files"] = std::vector<FoundSong>{fileHit("a", "A")};
    sheet.search(QStringLiteral("xa"));  // something found: the look-up restarts and does nothing
    // The first look-up answers only after the second search has replaced it. Its offer belongs to
    // the old text x and must not show under xa.
    sheet.services->pendingOffers[0]->addResult(stale);
    sheet.services->pendingOffers[0]->finish();
    spinEvents(30ms);
    EXPECT_EQ(sheet.model->iTunesOffer(), std::nullopt);
}

TEST(FindSongText, RowTexts) {
    // Fractions are cut off, not rounded: 185.9 becomes 185, which is 3 minutes and 5 seconds.
    // Hours are not split off, so 3600 gives 60:00. Infinite, NaN, negative and missing values
    // give no text, and neither does 1e300, which is finite but too large for an integer.
    const std::vector<std::pair<std::optional<double>, std::optional<QString>>> durations = {
        {185.9, "3:05"}, {59.0, "0:59"}, {0.0, "0:00"}, {3600.0, "60:00"},
        {std::numeric_limits<double>::infinity(), std::nullopt}, {std::nan(""), std::nullopt},
        {1e300, std::nullopt}, {-4.0, std::nullopt}, {std::nullopt, std::nullopt},
    };
    for (const auto& [seconds, text] : durations) EXPECT_EQ(FoundSongText::duration(seconds), text);

    FoundSong hit;
    hit.artist = QStringLiteral("Artist");
    EXPECT_EQ(FoundSongText::artistAndAlbum(hit), "Artist");
    hit.album = QStringLiteral("Album");
    EXPECT_EQ(FoundSongText::artistAndAlbum(hit), "Artist \u00B7 Album");
    // With only one of the two parts present the dot is left out as well.
    hit.artist.reset();
    EXPECT_EQ(FoundSongText::artistAndAlbum(hit), "Album");

    BuyOptions::Offer offer;
    EXPECT_EQ(FoundSongText::offerPrice(offer), "iTunes Store");
    offer.price = QStringLiteral("$1.29");
    EXPECT_EQ(FoundSongText::offerPrice(offer), "Buy on iTunes $1.29");
    EXPECT_EQ(FoundSongText::region(QLocale(QLocale::German, QLocale::Germany)), "DE");
    // The C locale belongs to no particular country, so the region falls back to US.
    EXPECT_EQ(FoundSongText::region(QLocale::c()), "US");
}
