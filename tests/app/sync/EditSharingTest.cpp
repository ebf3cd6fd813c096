// The shared-edit exchange against a fake server: the sharing answer, which songs make a copy, the
// upload and its order, the fetch and every way it comes back empty.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/sync/EditSharing.h"
#include "app/sync/EditSharingSettings.h"
#include "core/analysis/SongAnalysis.h"
#include "tests/app/account/ServerTestScene.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;
using Reply = FakeHttpServer::Reply;

namespace {

// Drives EditSharing against a local fake server and checks both the requests it sends and the
// lists it hands back. Tests set the stored answer and the session, go through sharing(), which
// builds the account store and the exchange on first use, and then read the server's recorded
// requests. An upload is followed through the request count and pendingUploads(), while a fetch is
// awaited as a list that comes back empty on failure. The exchange is kept between calls, so a
// test that needs a fresh one resets it together with the store.
constexpr char kEditsPath[] = "/api/v1/edits";
constexpr char kCommunityPath[] = "/api/v1/edits/community";

// The id is the same for each song made here, so songs differ only in artist and title. Passing
// std::nullopt gives a song without an artist, which is not the same as leaving the argument out.
Song song(std::optional<std::string> artist = "The Band", std::string title = "Song") {
    Song s;
    s.id = *Uuid::parse("0A6C3F29-5D1B-4C8E-9F7A-2B4D6E8F1A3C");
    s.title = std::move(title);
    s.artist = std::move(artist);
    return s;
}

// Only the beat times are filled in. The first of them is what a copy sends as firstBeat, so an
// empty list stands for an analysis that has none to offer.
SongAnalysis analysisWithBeats(std::vector<double> beats) { return SongAnalysis(std::move(beats), {}, {}, 0); }

class EditSharingTest : public ServerTestScene {
protected:
    // Uploads are answered 204 unless a test queues another reply. The fetch address gets no
    // answer here, so each test that expects one sets it up itself.
    EditSharingTest() { server.route("PUT", kEditsPath, Reply::empty(204)); }

    // Building late lets a test sign in first. The exchange is made from *store, so whoever resets
    // the store must reset the exchange before it.
    EditSharing& sharing() {
        if (!store) makeStore();
        if (!exchange) exchange = std::make_unique<EditSharing>(settings, *store);
        return *exchange;
    }
    // Writes the raw text without checking it, so tests can also store answers such as "On" that
    // the settings should not accept as on.
    void share(const QString& answer) { settings.setValue(keys::editsShared, answer); }

    // The default song and duration are enough for a copy, so an empty result comes from what the
    // test changed and not from the song.
    std::vector<SharedEdit> fetch(const Song& s = song(), std::optional<double> duration = 200.0) {
        return await(sharing().communityEdits(s, nullptr, duration));
    }

    // A member of this class is destroyed before those of its bases, so the exchange goes before
    // the store it was built from.
    std::unique_ptr<EditSharing> exchange;
};

// The match is case-sensitive: "On" counts as an answer but does not turn sharing on. One exchange
// serves all the rows, so its isOn() has to follow the settings as they change from "on" to "off"
// and cannot keep the first value.
TEST_F(EditSharingTest, TheAnswerIsOnOnlyWhenItIsExactlyOn) {
    struct Case {
        std::optional<QString> stored;
        bool on;
        bool answered;
    };
    const Case cases[] = {{"on", true, true}, {"off", false, true}, {"On", false, true}, {"", false, false},
                          {std::nullopt, false, false}};
    for (const auto& c : cases) {
        // An absent key is a case of its own, so it is removed; otherwise the value from the row
        // before would still be there.
        if (c.stored)
            share(*c.stored);
        else
            settings.remove(keys::editsShared);
        const std::string name = c.stored ? c.stored->toStdString() : "absent";
        EXPECT_EQ(EditSharing::isOn(settings), c.on) << name;
        EXPECT_EQ(sharing().isOn(), c.on) << name;
        EXPECT_EQ(EditSharing::isAnswered(settings), c.answered) << name;
    }
}

// Each row asks copy() and communityEdits() about the same song. They must agree: where copy()
// gives nothing, the fetch must end without a request.
TEST_F(EditSharingTest, WhichSongsMakeACopyAndWhatItCarries) {
    server.route("POST", kCommunityPath, Reply::json(R"({"edits":[]})"));
    signIn();
    share("on");
    const SongAnalysis beats = analysisWithBeats({0.48, 0.96});
    const SongAnalysis noBeats = analysisWithBeats({});
    struct Case {
        const char* name;
        Song song;
        const SongAnalysis* analysis;
        std::optional<double> duration;
        const char* body;  // null: no copy, nothing is asked
    };
    // The artist is trimmed, so "  The Band\t" is sent as "The Band", but " Song " keeps its
    // spaces. A duration must be above zero: 1.0 makes a copy, 0.0 and -3.0 do not. Without a
    // first beat the key is left out of the body and not sent as null.
    const Case cases[] = {
        {"artist, duration and first beat", song("  The Band\t"), &beats, 212.5,
         R"({"artist":"The Band","title":"Song","duration":212.5,"firstBeat":0.48})"},
        {"the title as stored", song("The Band", " Song "), nullptr, 1.0,
         R"({"artist":"The Band","title":" Song ","duration":1.0})"},
        {"no analysis", song(), nullptr, 200.0, R"({"artist":"The Band","title":"Song","duration":200.0})"},
        {"an analysis without beats", song(), &noBeats, 200.0, R"({"artist":"The Band","title":"Song","duration":200.0})"},
        {"no artist", song(std::nullopt), &beats, 200.0, nullptr},
        {"an artist of spaces", song("   "), &beats, 200.0, nullptr},
        {"no duration", song(), &beats, std::nullopt, nullptr},
        {"a duration of 0", song(), &beats, 0.0, nullptr},
        {"a negative duration", song(), &beats, -3.0, nullptr},
    };
    for (const auto& c : cases) {
        // The server keeps its requests from row to row, so each row counts from where the last
        // one ended.
        const int before = server.requestCount();
        const auto copy = EditSharing::copy(c.song, c.analysis, c.duration);
        EXPECT_EQ(copy.has_value(), c.body != nullptr) << c.name;
        // The list is empty for the good rows too, since the server answers with no edits. Only
        // the request count below tells a fetch that asked from one that did not.
        EXPECT_TRUE(await(sharing().communityEdits(c.song, c.analysis, c.duration)).empty()) << c.name;
        if (!c.body) {
            EXPECT_EQ(server.requestCount(), before) << c.name;
            continue;
        }
        // Stops the test if nothing was sent, because back() would then give the request of an
        // earlier row.
        ASSERT_EQ(server.requestCount(), before + 1) << c.name;
        const auto request = server.requests().back();
        EXPECT_EQ(request.requestLine, "POST /api/v1/edits/community HTTP/1.1") << c.name;
        EXPECT_EQ(bodyOf(request), json::Json::parse(c.body)) << c.name;
        // Compared as text, unlike the request body above, so the order of the keys and number
        // forms such as 1.0 are fixed as well.
        EXPECT_EQ(*json::encodeJson(toJson(*copy)), c.body) << c.name;
    }
}

TEST_F(EditSharingTest, AnUploadSendsTheCopyAndItsEditsFlat) {
    signIn();
    const SongAnalysis beats = analysisWithBeats({1.25});
    const auto copy = EditSharing::copy(song(), &beats, 180.0);
    ASSERT_TRUE(copy);

    // An empty list is still uploaded, as "edits":[], and not skipped.
    sharing().upload(*copy, SharedEdit::list({}, {}, nullptr), kSessionToken);
    const std::vector<ChordFix> chords{{4.0, 6.0, "A:min"}};
    const std::vector<WordFix> words{{2.0, ""}};
    // The word fix has a time, 2.0, but no end. The end of 2.4 in the upload comes from the sung
    // word that starts at the same time.
    const SongWords sung{1, {{"la", 2.0, 2.4, 0.9, true, std::nullopt}}, "en-US"};
    sharing().upload(*copy, SharedEdit::list(chords, words, &sung), kSessionToken);
    // Both uploads arrive although they are for the same copy, because the first is already on its
    // way when the second is made. Only an upload still waiting gets replaced.
    ASSERT_TRUE(server.waitForRequests(2, 10s));

    const auto requests = server.requests();
    for (const auto& request : requests) {
        EXPECT_EQ(request.requestLine, "PUT /api/v1/edits HTTP/1.1");
        EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer ") + kSessionToken);
        EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
    }
    EXPECT_EQ(requests[0].body, R"({"artist":"The Band","title":"Song","duration":180.0,"firstBeat":1.25,"edits":[]})");
    // Words and chords share one list. The word at 2.0 comes before the chord at 4.0 even though
    // the chords are the first argument.
    EXPECT_EQ(requests[1].body,
              R"({"artist":"The Band","title":"Song","duration":180.0,"firstBeat":1.25,"edits":[)"
              R"({"kind":"word_removed","start":2.0,"end":2.4},{"kind":"chord","start":4.0,"end":6.0,"chord":"A:min"}]})");
    ASSERT_TRUE(waitUntil([&] { return sharing().pendingUploads() == 0; }));

    // A refused upload is dropped without a word, and the next one still goes.
    server.enqueue(Reply::json(R"({"error":"no"})", 500));
    sharing().upload(*copy, {}, kSessionToken);
    ASSERT_TRUE(waitUntil([&] { return sharing().pendingUploads() == 0; }));
    // Sent only after the count is back to zero, so this upload does not depend on the refused one
    // still being in the queue.
    sharing().upload(*copy, {}, kSessionToken);
    ASSERT_TRUE(server.waitForRequests(4, 10s));
}

// Without the queue, a slow first upload could land after a later one and leave the server with
// stale fixes.
TEST_F(EditSharingTest, UploadsOfOneCopyArriveInOrderAndOnlyTheNewestWaits) {
    signIn();
    const auto copy = EditSharing::copy(song(), nullptr, 200.0);
    // A different artist makes a different copy, and waiting applies to each copy separately.
    const auto other = EditSharing::copy(song("Other Band"), nullptr, 200.0);
    ASSERT_TRUE(copy && other);
    // The start time doubles as a label: firstStart() reads it back from a request to tell which
    // upload it was.
    auto edits = [](double start) {
        return std::vector<SharedEdit>{{SharedEdit::Kind::chord, start, start + 1, "C:maj", std::nullopt}};
    };
    auto firstStart = [](const FakeHttpServer::Request& request) {
        return json::Json::parse(request.body.toStdString())["edits"][0]["start"].get<double>();
    };

    // Holds the first upload open for 600 ms, the time in which the other three are made. The 200
    // ms wait below has to stay well inside it.
    server.enqueue(Reply::empty(204).after(600ms));
    sharing().upload(*copy, edits(1), kSessionToken);
    // The first upload must have reached the server before the rest are made, so that it is the
    // one that takes the slow reply.
    ASSERT_TRUE(server.waitForRequests(1, 10s));
    sharing().upload(*copy, edits(2), kSessionToken);
    sharing().upload(*copy, edits(3), kSessionToken);  // replaces the second while it waits
    sharing().upload(*other, edits(9), kSessionToken);  // another copy does not wait
    ASSERT_TRUE(server.waitForRequests(2, 10s));
    spinEvents(200ms);
    ASSERT_EQ(server.requestCount(), 2) << "the first upload's answer has not come yet";
    EXPECT_EQ(firstStart(server.requests()[1]), 9);

    ASSERT_TRUE(waitUntil([&] { return sharing().pendingUploads() == 0; }, 10s));
    const auto requests = server.requests();
    // Four uploads give three requests, with starts 1, 9 and 3. The one with start 2 was replaced
    // while waiting and is never sent.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(firstStart(requests[0]), 1);
    EXPECT_EQ(firstStart(requests[2]), 3);
}

// The starts come as 3.5, 1 and 0.5, so sorting the list would fail the test. The reply also has
// keys the edits do not use, "copies" and "extra", which must not spoil the reading.
TEST_F(EditSharingTest, TheFetchGivesTheServersEditsInItsOrder) {
    server.route("POST", kCommunityPath,
                 Reply::json(R"({"copies":2,"edits":[)"
                             R"({"kind":"word_removed","start":3.5,"end":3.9,"players":4},)"
                             R"({"kind":"chord","start":1,"end":2,"chord":"G:maj","players":null},)"
                             R"({"kind":"word_changed","start":0.5,"end":0.8,"extra":true}]})"));
    signIn();
    share("on");
    // A number of players is kept, while null and a missing key both become nullopt.
    const std::vector<SharedEdit> expected{{SharedEdit::Kind::wordRemoved, 3.5, 3.9, std::nullopt, 4},
                                           {SharedEdit::Kind::chord, 1, 2, "G:maj", std::nullopt},
                                           {SharedEdit::Kind::wordChanged, 0.5, 0.8, std::nullopt, std::nullopt}};
    EXPECT_EQ(fetch(), expected);
    // The fetch finds the session token by itself, whereas upload() is handed one.
    const auto request = server.requests().back();
    EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer ") + kSessionToken);
}

// One bad edit empties the whole list: in the row with an unknown kind the first chord is good and
// is still dropped. The 500 row carries a good edit too, so the status alone must be enough to
// refuse it.
TEST_F(EditSharingTest, AnyFailureOfTheFetchIsAnEmptyList) {
    struct Case {
        const char* name;
        std::optional<Reply> reply;  // nothing: the connection is refused
    };
    const Case cases[] = {
        {"401", Reply::json(R"({"error":"signed out"})", 401)},
        {"500", Reply::json(R"({"edits":[{"kind":"chord","start":1,"end":2,"chord":"C"}]})", 500)},
        {"a refused connection", std::nullopt},
        {"no edits key", Reply::json(R"({"items":[]})")},
        {"edits not a list", Reply::json(R"({"edits":{}})")},
        {"one unknown kind",
         Reply::json(R"({"edits":[{"kind":"chord","start":1,"end":2,"chord":"C"},{"kind":"Chord","start":1,"end":2}]})")},
        {"an edit without an end", Reply::json(R"({"edits":[{"kind":"word_removed","start":1}]})")},
        {"not JSON", Reply::text("<html>busy</html>")},
        {"a list, not an object", Reply::json(R"([])")},
    };
    signIn();
    share("on");
    // Kept so that the rows after the refused connection reach the fake server again.
    const QString base = config.apiBase;
    for (const auto& c : cases) {
        config.apiBase = c.reply ? base : FakeHttpServer::refusingUrl(QStringLiteral("/api")).toString();
        // A reply is queued only when a request will come for it; otherwise it would stay in the
        // queue and answer the next row.
        if (c.reply) server.enqueue(*c.reply);
        EXPECT_TRUE(fetch().empty()) << c.name;
    }
}

// The server has a good edit ready, so a fetch that did ask would show both in the list and in the
// request count.
TEST_F(EditSharingTest, NoRequestUnlessSharingIsOnAndSomeoneIsSignedIn) {
    server.route("POST", kCommunityPath, Reply::json(R"({"edits":[{"kind":"chord","start":1,"end":2,"chord":"C"}]})"));
    struct Case {
        const char* name;
        QString answer;
        bool signedIn;
    };
    const Case cases[] = {
        {"off", "off", true}, {"On", "On", true}, {"unanswered", "", true}, {"signed out", "on", false}};
    for (const auto& c : cases) {
        // Both are rebuilt for each row, so that nothing remembered from the last session can
        // answer for this one.
        exchange.reset();
        store.reset();
        (void)Keychain::remove(Keychain::sessionToken);
        if (c.signedIn) signIn();
        share(c.answer);
        EXPECT_TRUE(fetch().empty()) << c.name;
        EXPECT_EQ(server.requestCount(), 0) << c.name;
    }

    // An account whose token is gone counts as signed out.
    exchange.reset();
    store.reset();
    signIn();
    (void)Keychain::remove(Keychain::sessionToken);
    // With sharing on, the missing token is the only thing left to hold the request back.
    share("on");
    EXPECT_TRUE(fetch().empty());
    EXPECT_EQ(server.requestCount(), 0);
}

}  // namespace
