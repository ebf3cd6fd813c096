// The song finder: one section per provider in provider order, each filled as its answer arrives,
// and nothing of a search that was replaced.

#include <algorithm>
#include <functional>

#include <QThreadPool>
#include <gtest/gtest.h>

#include "shared/finding/SongFinder.h"
#include "tests/shared/finding/ScriptedProvider.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;

namespace {

using Section = SongFinder::Section;

// A section's state in a word, for comparing whole lists: "searching", "failed: boom", "done 2".
std::string stateOf(const Section& section) {
    // The order of the checks matters: hits() is also empty for a failed section, so without the
    // two early returns a failure would read "done 0".
    if (section.isSearching()) return "searching";
    if (const auto* failed = std::get_if<Section::Failed>(&section.state)) return "failed: " + failed->text.toStdString();
    return "done " + std::to_string(section.hits().size());
}

// Each entry joins the section's id and its state, as in "c done 2", so comparing two lists checks
// the order of the sections as well as their states.
std::vector<std::string> statesOf(const std::vector<Section>& sections) {
    std::vector<std::string> states;
    for (const Section& s : sections) states.push_back(s.id.toStdString() + " " + stateOf(s));
    return states;
}

// The time limit turns a search that never ends into a failed check instead of a test that hangs.
bool finished(const QFuture<void>& future) {
    return waitUntil([&] { return future.isFinished(); }, 10s);
}

class SongFinderTest : public ::testing::Test {
protected:
    SongFinderTest() {
        // Stores a copy of the whole list at each signal, so a test can check every intermediate
        // state and also how many notifications there were. The connection has no context object
        // and lasts as long as the finder.
        QObject::connect(&finder, &SongFinder::sectionsChanged, [this] { snapshots.push_back(statesOf(finder.sections())); });
    }

    // With `immediate` set the provider has its answer ready; left out, the search stays open
    // until the test calls answer() or breakOff().
    static std::shared_ptr<ScriptedProvider> provider(const QString& id, std::optional<SearchAnswer> immediate = {}) {
        return std::make_shared<ScriptedProvider>(id, std::move(immediate));
    }
    // Providers are asked on pool threads, so search() can return before any of them has run.
    // Tests call this before they look at texts() or stopRequested(), or steer a provider.
    static bool allAsked(const std::vector<std::shared_ptr<ScriptedProvider>>& providers) {
        return waitUntil([&] {
            for (const auto& p : providers)
                if (!p->asked()) return false;
            return true;
        }, 10s);
    }

    // Members are destroyed in reverse order of declaration, so the pool has to stay declared
    // above the finder that uses it.
    QThreadPool searchPool;  // goes after the finder: its searches end first
    SongFinder finder{searchPool};
    std::vector<std::vector<std::string>> snapshots;  // the sections at every notification
};

TEST_F(SongFinderTest, AnswersFillTheirOwnSectionsInArrivalOrder) {
    const auto a = provider("a"), b = provider("b"), c = provider("c");
    int queries = 0;
    QObject::connect(&finder, &SongFinder::queryChanged, [&] { ++queries; });
    const QFuture<void> search = finder.search(QStringLiteral("let it be"), {a, b, c});

    // No events are processed between search() and this check, so the list must already be
    // assigned, and announced once, when search() returns. It is an ASSERT because the next line
    // indexes the snapshots.
    ASSERT_EQ(snapshots.size(), 1U) << "the sections are made in one assignment";
    EXPECT_EQ(snapshots[0], (std::vector<std::string>{"a searching", "b searching", "c searching"}));
    EXPECT_EQ(finder.sections()[1].name, "Provider b");
    EXPECT_EQ(finder.sections()[1].symbol, "music.note");
    EXPECT_EQ(queries, 1);
    EXPECT_EQ(finder.query(), "let it be");
    EXPECT_TRUE(finder.isSearching());
    EXPECT_FALSE(finder.nothingFound());
    ASSERT_TRUE(allAsked({a, b, c}));
    for (const auto& p : {a, b, c}) {
        EXPECT_EQ(p->texts(), std::vector<QString>{QStringLiteral("let it be")});
        EXPECT_FALSE(p->askedOnMainThread()) << "providers run on the pool";
    }

    // The test decides the order: c, then a fails, then b.
    c->answer(std::vector<FoundSong>{fileHit("one.flac"), fileHit("two.flac")});
    // Waiting for the notification before giving the next answer is what fixes the order. Two
    // answers given at once could arrive either way round, and the expected snapshots would then
    // not be certain.
    ASSERT_TRUE(waitUntil([&] { return snapshots.size() == 2; }));
    a->answer(SearchFailure{QStringLiteral("boom")});
    ASSERT_TRUE(waitUntil([&] { return snapshots.size() == 3; }));
    // Two of the three providers have ended, one of them with a failure, and the search still has
    // to wait for b.
    EXPECT_FALSE(search.isFinished());
    b->answer(std::vector<FoundSong>{});
    ASSERT_TRUE(finished(search));

    // Each row differs from the one before in a single section. The sections keep the order a, b,
    // c although the answers arrive in the order c, a, b.
    const std::vector<std::vector<std::string>> expected = {
        {"a searching", "b searching", "c searching"},
        {"a searching", "b searching", "c done 2"},
        {"a failed: boom", "b searching", "c done 2"},
        {"a failed: boom", "b done 0", "c done 2"},
    };
    EXPECT_EQ(snapshots, expected);
    EXPECT_FALSE(finder.isSearching());
    // The two files from c are enough to make this false, whatever the failed a and the empty b
    // contribute.
    EXPECT_FALSE(finder.nothingFound());
    EXPECT_EQ(finder.sections()[2].hits()[1].title, "two.flac");
    EXPECT_TRUE(finder.sections()[0].hits().empty());
}

TEST_F(SongFinderTest, ASearchStartedLaterNeverReceivesTheEarliersAnswers) {
    // The same provider id in both searches: only the search decides where an answer belongs.
    const auto first = provider("server"), second = provider("server");
    const QFuture<void> earlier = finder.search(QStringLiteral("first"), {first});
    // The first provider must have been asked before the next search begins, so that a running
    // search is what gets replaced.
    ASSERT_TRUE(allAsked({first}));

    const QFuture<void> later = finder.search(QStringLiteral("second"), {second});
    ASSERT_TRUE(allAsked({second}));
    EXPECT_TRUE(first->stopRequested()) << "the replaced search's providers are asked to stop";
    EXPECT_FALSE(second->stopRequested());

    // The provider answers although it was asked to stop, as one might that notices the request
    // too late. The answer has to be dropped, yet it must still end the earlier future.
    first->answer(std::vector<FoundSong>{fileHit("stale.flac")});
    ASSERT_TRUE(finished(earlier)) << "the earlier search still ends once its provider answered";
    // Lets anything still queued for the main thread run. Without this the check below could pass
    // merely because a stale update had not been delivered yet.
    spinEvents();
    EXPECT_EQ(statesOf(finder.sections()), std::vector<std::string>{"server searching"});
    EXPECT_FALSE(later.isFinished());

    second->answer(std::vector<FoundSong>{fileHit("fresh.flac")});
    ASSERT_TRUE(finished(later));
    ASSERT_EQ(finder.sections().size(), 1U);
    EXPECT_EQ(finder.sections()[0].hits().at(0).title, "fresh.flac");
    // The query belongs to the latest search, and the late end of the first one must not bring its
    // text back.
    EXPECT_EQ(finder.query(), "second");
}

TEST_F(SongFinderTest, CancelledSearchWritesNothingMoreButStillEnds) {
    const auto a = provider("a");
    const QFuture<void> search = finder.search(QStringLiteral("x"), {a});
    ASSERT_TRUE(allAsked({a}));
    // Cancelling asks the provider to stop but does not finish the future; that happens once the
    // provider has answered.
    finder.cancel();
    EXPECT_TRUE(a->stopRequested());
    a->answer(std::vector<FoundSong>{fileHit("late.flac")});
    ASSERT_TRUE(finished(search));
    spinEvents();
    // The only snapshot is the one from the start of the search: neither cancel() nor the late
    // answer announces a change.
    EXPECT_EQ(snapshots.size(), 1U);
    // The section is left as it was, still searching, because nothing is written after a cancel.
    // Callers can't take isSearching() as a sign that work is still going on.
    EXPECT_TRUE(finder.isSearching());
}

TEST_F(SongFinderTest, TextIsTrimmedAndBlankTextAsksNobody) {
    const auto a = provider("a", std::vector<FoundSong>{});
    // The text mixes ASCII blanks with U+2003, a Unicode space, so trimming has to cover more than
    // the ASCII characters. Nothing is left, and the future comes back already finished.
    const QFuture<void> blank = finder.search(QStringLiteral("  \n\t \u2003"), {a});
    EXPECT_TRUE(blank.isFinished());
    EXPECT_EQ(finder.query(), "");
    EXPECT_TRUE(finder.sections().empty());
    EXPECT_EQ(snapshots.size(), 1U) << "the empty list is still assigned";
    EXPECT_FALSE(finder.isSearching());
    EXPECT_FALSE(finder.nothingFound());
    // Gives a wrongly started search time to show itself before the provider is checked.
    spinEvents();
    EXPECT_FALSE(a->asked());

    ASSERT_TRUE(finished(finder.search(QStringLiteral(" let \n"), {a})));
    EXPECT_EQ(finder.query(), "let");
    // The list holds a single text, which shows two things: the provider gets the trimmed form, "
    // let \n" as "let", and the blank search before never reached it.
    EXPECT_EQ(a->texts(), std::vector<QString>{QStringLiteral("let")});

    // Unlike blank text, a search without providers keeps its query. It also leaves no sections,
    // and an empty list does not count as "nothing found".
    const QFuture<void> none = finder.search(QStringLiteral("let"), {});
    EXPECT_TRUE(none.isFinished()) << "no providers: nothing to wait for";
    EXPECT_TRUE(finder.sections().empty());
    EXPECT_EQ(finder.query(), "let");
    EXPECT_FALSE(finder.nothingFound());
}

TEST_F(SongFinderTest, NothingFoundOnlyWhenEverySourceEndedWithoutAnythingToAdd) {
    const SearchAnswer empty = std::vector<FoundSong>{};
    const SearchAnswer unavailable = std::vector<FoundSong>{unavailableHit("cloud"), unavailableHit("drm")};
    const SearchAnswer oneFile = std::vector<FoundSong>{unavailableHit("cloud"), fileHit("song.mp3")};
    const SearchAnswer failed = SearchFailure{QStringLiteral("Couldn't reach the server.")};
    // The rule behind the table: nothingFound() needs every section to have ended and no hit other
    // than unavailable ones. In "one file hit" a single file beside an unavailable hit makes it
    // false, while a failed section counts as ended with nothing to add.
    struct Case {
        const char* name;
        std::vector<std::optional<SearchAnswer>> answers;  // nothing: never answers
        bool nothingFound;
    } cases[] = {
        {"every section done and empty", {empty, empty, empty}, true},
        {"only unavailable hits", {unavailable, empty, unavailable}, true},
        {"one file hit", {empty, oneFile, unavailable}, false},
        {"one section still searching", {empty, std::nullopt, empty}, false},
        {"one failed, the rest empty", {failed, empty, empty}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SongSearchProviders providers;
        std::vector<std::shared_ptr<ScriptedProvider>> scripted;
        for (std::size_t i = 0; i < c.answers.size(); ++i) {
            // The providers are created in the order of the answers, so scripted[i] belongs to
            // c.answers[i]. The loop at the end of the case relies on that.
            scripted.push_back(provider(QString::number(i), c.answers[i]));
            providers.push_back(scripted.back());
        }
        const QFuture<void> search = finder.search(QStringLiteral("song"), providers);
        // The number of sections that can end by themselves. For {empty, nullopt, empty} it is 2,
        // so the wait below does not hang on the silent provider.
        const auto answering = static_cast<std::size_t>(
            std::count_if(c.answers.begin(), c.answers.end(), [](const auto& a) { return a.has_value(); }));
        ASSERT_TRUE(allAsked(scripted));
        // Waits on the sections and not on the future, because the future can't finish in the case
        // where one provider stays silent.
        ASSERT_TRUE(waitUntil([&] {
            return std::count_if(finder.sections().begin(), finder.sections().end(),
                                 [](const Section& s) { return !s.isSearching(); }) == static_cast<long>(answering);
        }, 10s));
        EXPECT_EQ(finder.nothingFound(), c.nothingFound);
        // The order matters. Cancelling first keeps the late answer out of the sections, and the
        // answer is then still needed, since the search does not end before its last provider has.
        // The next case uses the same finder.
        finder.cancel();
        for (std::size_t i = 0; i < c.answers.size(); ++i)
            if (!c.answers[i]) scripted[i]->answer(empty);
        ASSERT_TRUE(finished(search));
    }
}

TEST_F(SongFinderTest, AProviderThatBreaksOffOrThrowsEndsItsSectionFailed) {
    // Throws from find() itself, so the search gets no future to wait for and has to turn the
    // exception into a failed section.
    class Throwing final : public SongSearchProvider {
    public:
        QString id() const override { return QStringLiteral("throws"); }
        QString name() const override { return QStringLiteral("Throws"); }
        QString symbol() const override { return {}; }
        QFuture<SearchAnswer> find(const QString&, std::stop_token) const override {
            throw std::runtime_error("provider fault");
        }
    };
    const auto breaks = provider("breaks");
    const QFuture<void> search = finder.search(QStringLiteral("x"), {breaks, std::make_shared<Throwing>()});
    // Only `breaks` can be waited for here, since the throwing provider keeps no record of being
    // asked.
    ASSERT_TRUE(allAsked({breaks}));
    breaks->breakOff();
    ASSERT_TRUE(finished(search));
    // Both ways of ending without an answer give the same text, and neither the exception's
    // "provider fault" nor any other detail reaches the section.
    const std::string failed = "failed: " + SongFinder::unfinishedText().toStdString();
    EXPECT_EQ(statesOf(finder.sections()), (std::vector<std::string>{"breaks " + failed, "throws " + failed}));
    EXPECT_FALSE(finder.isSearching());
}

TEST_F(SongFinderTest, SearchEndsEvenWhenTheFinderIsGone) {
    const auto a = provider("a");
    // Declared outside the block so that the future outlives the finder that made it.
    QFuture<void> search;
    {
        // A finder of its own on the fixture's pool: leaving the block destroys it while its
        // provider still owes an answer, and the pool lives on.
        SongFinder closing(searchPool);
        search = closing.search(QStringLiteral("x"), {a});
        ASSERT_TRUE(allAsked({a}));
    }
    EXPECT_TRUE(a->stopRequested());
    // The answer arrives with no finder left to receive it. The future must end all the same, or
    // whoever holds it would wait forever.
    a->answer(std::vector<FoundSong>{});
    EXPECT_TRUE(finished(search));
}

TEST(FoundSongTest, EqualityAndHashCoverEveryFieldAndTheOriginsCase) {
    // The base has an artist so that "artist absent" has something to remove, and a duration of
    // zero for the comparison with negative zero.
    FoundSong base = fileHit("a.flac");
    base.artist = QStringLiteral("Artist");
    base.duration = 0.0;
    const std::hash<FoundSong> hash;
    // 0.0 and -0.0 compare equal but differ in their bits. Equal songs must have equal hashes, so
    // hashing the raw bits would break lookups in hashed containers.
    FoundSong negativeZero = base;
    negativeZero.duration = -0.0;
    EXPECT_EQ(negativeZero, base);
    EXPECT_EQ(hash(negativeZero), hash(base));

    SourceTrack track;
    track.id = QStringLiteral("7");
    SourceTrack otherHeaders = track;
    otherHeaders.downloadHeaders[QStringLiteral("X-Token")] = QStringLiteral("t");

    // Every entry changes one field of a fresh copy. An optional that holds an empty string is a
    // different value from an absent one, so `QString()` is a real change and not a reset.
    struct Change {
        const char* name;
        std::function<void(FoundSong&)> apply;
    } changes[] = {
        {"id", [](FoundSong& s) { s.id += 'x'; }},
        {"title", [](FoundSong& s) { s.title += 'x'; }},
        {"artist absent", [](FoundSong& s) { s.artist.reset(); }},
        {"album", [](FoundSong& s) { s.album = QString(); }},
        {"duration", [](FoundSong& s) { s.duration = 1.5; }},
        {"artwork", [](FoundSong& s) { s.artworkURL = QUrl(QStringLiteral("https://a/b.jpg")); }},
        {"detail empty", [](FoundSong& s) { s.detail = QString(); }},
        {"other file", [](FoundSong& s) { s.origin = FoundSong::File{QUrl::fromLocalFile(QStringLiteral("/b"))}; }},
        {"library", [](FoundSong& s) { s.origin = FoundSong::Library{Uuid()}; }},
        {"device item", [](FoundSong& s) { s.origin = FoundSong::DeviceItem{0}; }},
        {"server", [&](FoundSong& s) { s.origin = FoundSong::Server{track}; }},
        {"unavailable", [](FoundSong& s) { s.origin = FoundSong::Unavailable{QString()}; }},
    };
    for (const Change& change : changes) {
        FoundSong changed = base;
        change.apply(changed);
        EXPECT_NE(changed, base) << change.name;
        // std::hash does not promise different hashes for different values in general. The check
        // is here to show that each field takes part in the hash.
        EXPECT_NE(hash(changed), hash(base)) << change.name;
    }
    FoundSong server = base, serverWithHeaders = base;
    server.origin = FoundSong::Server{track};
    serverWithHeaders.origin = FoundSong::Server{otherHeaders};
    EXPECT_NE(server, serverWithHeaders) << "the whole track counts, download headers included";
    EXPECT_NE(hash(server), hash(serverWithHeaders));
}

}  // namespace
