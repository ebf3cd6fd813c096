// The search over a media server, through a scripted client: the request, the hits it makes and the
// failures it passes on.

#include <mutex>

#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

#include "shared/finding/ServerSearchProvider.h"
#include "shared/finding/SongFinder.h"
#include "tests/shared/sources/SourcesTestSupport.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;

namespace {

using Tracks = std::vector<SourceTrack>;

// Answers every search at once with the same result and notes how it was asked. The mutex lets the
// test read the notes from a different thread than the one that searched.
class ScriptedClient final : public MusicSourceClient {
public:
    ScriptedClient(const MusicSources& sources, SourceAccount account, SourceResult<Tracks> answer)
        : MusicSourceClient(sources), account_(std::move(account)), answer_(std::move(answer)) {}

    const SourceAccount& account() const override { return account_; }

    QFuture<SourceResult<Tracks>> search(const QString& query, int limit, std::stop_token stop) const override {
        std::lock_guard lock(mutex_);
        query_ = query;
        limit_ = limit;
        // Compares the calling thread with the one the network manager belongs to, so it has to be
        // worked out here, during the call.
        onManagerThread_ = QThread::currentThread() == sources().network().thread();
        // The copy shares its state with the caller's stop source, so a stop requested after the
        // search is still seen.
        stop_ = stop;
        return QtFuture::makeReadyFuture(answer_);
    }

    QString query() const { std::lock_guard lock(mutex_); return query_; }
    int limit() const { std::lock_guard lock(mutex_); return limit_; }
    bool onManagerThread() const { std::lock_guard lock(mutex_); return onManagerThread_; }
    bool stopRequested() const { std::lock_guard lock(mutex_); return stop_.stop_requested(); }

private:
    SourceAccount account_;
    SourceResult<Tracks> answer_;
    mutable std::mutex mutex_;
    mutable QString query_;
    mutable int limit_ = 0;
    mutable bool onManagerThread_ = false;
    mutable std::stop_token stop_;
};

// The address is never contacted, because the scripted client answers without using it.
SourceAccount account(const QString& name) {
    SourceAccount a;
    a.id = Uuid::random();
    a.kind = SourceKind::jellyfin;
    a.name = name;
    a.baseURL = QUrl(QStringLiteral("http://127.0.0.1:1"));
    return a;
}

// Everything follows from the arguments, so two calls with the same ones give equal tracks. The
// tests use this to check that a track came through unchanged.
SourceTrack track(const QString& id, std::optional<QString> extension = {}, std::optional<std::int64_t> size = {}) {
    SourceTrack t;
    t.id = id;
    t.title = QStringLiteral("Song ") + id;
    t.artist = QStringLiteral("Band");
    t.album = QStringLiteral("Record");
    t.duration = 201.5;
    t.fileExtension = std::move(extension);
    t.size = size;
    t.artworkURL = QUrl(QStringLiteral("http://127.0.0.1:1/art/") + id);
    t.downloadURL = QUrl(QStringLiteral("http://127.0.0.1:1/Audio/") + id + QStringLiteral("?api_key=secret"));
    t.downloadHeaders = {{QStringLiteral("X-Emby-Token"), QStringLiteral("secret")}};
    return t;
}

// Relies on the id's text being in capitals already, which the first test checks.
QString upperID(const SourceAccount& a) { return QString::fromStdString(a.id.toString()); }

class ServerSearchProviderTest : public SourcesTest {
protected:
    // Sizes are written in the default locale's style, so it is fixed here; otherwise "12.3 MB"
    // could read "12,3 MB" on another machine. The destructor sets the C locale for the tests that
    // follow.
    ServerSearchProviderTest() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~ServerSearchProviderTest() override { QLocale::setDefault(QLocale::c()); }

    std::shared_ptr<ScriptedClient> client(const SourceAccount& a, SourceResult<Tracks> answer) {
        return std::make_shared<ScriptedClient>(sources, a, std::move(answer));
    }
};

// Runs three providers through a real finder. One server's error has to stay in its own section
// and leave the hits of the others alone.
TEST_F(ServerSearchProviderTest, EachAccountsSectionHoldsItsServersTracksOrItsError) {
    const SourceAccount attic = account(QStringLiteral("Attic")), den = account(QStringLiteral("Den")),
                        gone = account(QStringLiteral("Gone"));
    // Two servers with the same track id give two hits.
    const auto atticClient = client(attic, Tracks{track("42", QStringLiteral("flac"), 12'345'678), track("7")});
    const auto denClient = client(den, Tracks{track("42")});
    const auto goneClient = client(gone, SourceError::unreachable(QStringLiteral("nas.local")));

    // Declared before the finder, so it is destroyed after it.
    QThreadPool searchPool;
    SongFinder finder(searchPool);
    // The blanks around the text are there on purpose: the clients have to receive "hey jude"
    // without them.
    const QFuture<void> search = finder.search(
        QStringLiteral(" hey jude "), {std::make_shared<ServerSearchProvider>(atticClient),
                                       std::make_shared<ServerSearchProvider>(denClient),
                                       std::make_shared<ServerSearchProvider>(goneClient)});
    ASSERT_TRUE(waitUntil([&] { return search.isFinished(); }, 10s));

    for (const auto& c : {atticClient, denClient, goneClient}) {
        EXPECT_EQ(c->query(), "hey jude");
        EXPECT_EQ(c->limit(), 25);
        EXPECT_TRUE(c->onManagerThread()) << "requests are made on the network manager's thread";
    }
    // The sections stand in the order the providers were given, which the indexes below rely on.
    const auto& sections = finder.sections();
    ASSERT_EQ(sections.size(), 3U);
    EXPECT_EQ(sections[0].id, upperID(attic));
    EXPECT_EQ(sections[0].id, sections[0].id.toUpper());
    EXPECT_EQ(sections[0].name, "Attic");
    EXPECT_EQ(sections[0].symbol, "server.rack");

    ASSERT_EQ(sections[0].hits().size(), 2U);
    const FoundSong& first = sections[0].hits()[0];
    // The account's id in front keeps track 42 of one server apart from track 42 of the other.
    EXPECT_EQ(first.id, upperID(attic) + "/42");
    EXPECT_EQ(sections[0].hits()[1].id, upperID(attic) + "/7") << "the server's order";
    ASSERT_EQ(sections[1].hits().size(), 1U);
    EXPECT_EQ(sections[1].hits()[0].id, upperID(den) + "/42");
    EXPECT_NE(first.id, sections[1].hits()[0].id);

    EXPECT_EQ(first.title, "Song 42");
    EXPECT_EQ(first.artist, "Band");
    EXPECT_EQ(first.album, "Record");
    EXPECT_EQ(first.duration, 201.5);
    EXPECT_EQ(first.artworkURL, QUrl(QStringLiteral("http://127.0.0.1:1/art/42")));
    // Sizes count in thousands: 12,345,678 bytes are 12.3 MB, where units of 1024 would give 11.8.
    EXPECT_EQ(first.detail, QStringLiteral("FLAC \u00B7 12.3 MB"));
    const auto* server = std::get_if<FoundSong::Server>(&first.origin);
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->track, track("42", QStringLiteral("flac"), 12'345'678)) << "kept whole, download headers included";

    // The failure is one of the section's states, and its text is the source error's own,
    // unaltered.
    const auto* failed = std::get_if<SongFinder::Section::Failed>(&sections[2].state);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->text, SourceError::unreachable(QStringLiteral("nas.local")).text());
    // One failed server doesn't make the search empty while others have hits.
    EXPECT_FALSE(finder.nothingFound());
}

// The separator appears only between two parts, so a type or a size alone stands without it. 999
// bytes is just below the first step to a larger unit and is written out in full.
TEST_F(ServerSearchProviderTest, DetailJoinsTheTypeAndSizeThatArePresent) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    struct Case {
        std::optional<QString> extension;
        std::optional<std::int64_t> size;
        QString detail;
    } cases[] = {
        {QStringLiteral("flac"), 12'345'678, QStringLiteral("FLAC \u00B7 12.3 MB")},
        {QStringLiteral("m4a"), std::nullopt, QStringLiteral("M4A")},
        {std::nullopt, 999, QStringLiteral("999 bytes")},
        {std::nullopt, std::nullopt, QString()},
    };
    for (const Case& c : cases) {
        // The locale is passed in, so these rows don't depend on the default one.
        const FoundSong hit = ServerSearchProvider::hit(account(QStringLiteral("A")), track("1", c.extension, c.size), english);
        ASSERT_TRUE(hit.detail.has_value()) << "the detail is empty, never absent";
        EXPECT_EQ(*hit.detail, c.detail);
    }
    // The same track in German: only the decimal sign changes.
    EXPECT_EQ(ServerSearchProvider::detail(track("1", QStringLiteral("flac"), 12'345'678),
                                           QLocale(QLocale::German, QLocale::Germany)),
              QStringLiteral("FLAC \u00B7 12,3 MB"));
}

// A cancelled result becomes a future that finishes without a result, which a caller can tell from
// both a failure and an empty list of hits.
TEST_F(ServerSearchProviderTest, AStoppedSearchAnswersNothing) {
    const auto stopped = client(account(QStringLiteral("A")), SourceResult<Tracks>::cancelled());
    const ServerSearchProvider provider(stopped);
    std::stop_source stop;
    // The stop comes before the search starts, yet the client still has to be asked and handed the
    // token, as the last check shows.
    stop.request_stop();
    const QFuture<SearchAnswer> answer = provider.find(QStringLiteral("x"), stop.get_token());
    // The count of results means something only once the future has finished, so the test ends
    // here if it doesn't.
    ASSERT_TRUE(waitUntil([&] { return answer.isFinished(); }, 10s));
    EXPECT_EQ(answer.resultCount(), 0);
    EXPECT_TRUE(stopped->stopRequested()) << "the stop reaches the client";
}

}  // namespace
