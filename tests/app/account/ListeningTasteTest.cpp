// The listening taste against a fake server and a music library the test fills: linking (granted and
// refused), the upload as sent, the 24-hour rule per account and library, unlinking, and a library
// identity that cannot be kept.

#include <gtest/gtest.h>

#include "app/account/ListeningTaste.h"
#include "tests/app/account/ServerTestScene.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;
using Reply = FakeHttpServer::Reply;

namespace {

// `count` played songs, most played first; every third has no last-played date.
std::vector<MacMusicLibrary::Played> playedSongs(int count) {
    std::vector<MacMusicLibrary::Played> songs;
    for (int i = 0; i < count; ++i) {
        // Plays fall from `count` to 1, so the list is already in order and song i has count - i
        // plays. Songs with an even index are owned.
        MacMusicLibrary::Played song{"Artist " + std::to_string(i), "Title " + std::to_string(i), count - i, std::nullopt,
                                     i % 2 == 0};
        // The dates go back a minute per song from 12:30:00.75 UTC on 1 May 2024. The fraction is
        // there to show that the upload writes whole seconds.
        if (i % 3 != 2) song.lastPlayed = Date::fromUnix(1'714'566'600.75 - i * 60.0);
        songs.push_back(song);
    }
    return songs;
}

// Runs a ListeningTaste against the fake server, the scene's clock and a music library filled by
// each test. The settings, the Keychain and the server outlive a taste, so a test can drop the
// taste and the store and build new ones to play a restart or a change of account.
class ListeningTasteTest : public ServerTestScene {
protected:
    ListeningTasteTest() {
        server.route("PUT", "/api/v1/listening", Reply::empty(204));
        server.route("DELETE", "/api/v1/listening", Reply::empty(204));
        // The notifier is shared by the whole process. Using `receiver` as the context ends the
        // connection when the fixture goes, so a later test's signal cannot reach a dead one. The
        // request count is stored to show whether the server had been asked by then.
        QObject::connect(&ListeningTasteNotifier::shared(), &ListeningTasteNotifier::uploaded, &receiver,
                         [this] { notified.push_back(server.requestCount()); });
    }

    ListeningTaste& makeTaste() {
        // Signing in has already made a store, so a new one, signed out, is made only if the test
        // has none.
        if (!store) makeStore();
        taste = std::make_unique<ListeningTaste>(settings, *store, analytics, music, clock);
        return *taste;
    }

    // Uploads and waits until the upload has ended.
    void trigger(bool force = false) { await(taste->upload(force)); }

    // Reads the stored identity past the taste, so tests can compare what was sent with what was
    // kept. It is empty when none has been stored.
    QString identity() const { return Keychain::read(Keychain::listeningLibrary).value_or(QString()); }

    QObject receiver;
    std::vector<int> notified;  // the requests the server had when each notification came
    std::unique_ptr<ListeningTaste> taste;
};

TEST_F(ListeningTasteTest, LinkingReportsTheAnswerThenUploadsAtOnce) {
    signIn();
    music->set(true, playedSongs(2500));
    ListeningTaste& listening = makeTaste();

    // Started right before linking, so that it holds just the line which linking prints.
    PrintedLines printed;
    EXPECT_TRUE(await(listening.link()));
    EXPECT_EQ(printed.take(), (std::vector<std::string>{
                                  "[analytics] music_access_result  environment=production granted=true"}));

    // No waiting is needed: link() completes after the upload it starts.
    ASSERT_EQ(server.requestCount(), 1);
    const auto upload = server.requests()[0];
    EXPECT_EQ(upload.requestLine, "PUT /api/v1/listening HTTP/1.1");
    EXPECT_EQ(upload.header("Authorization"), QByteArray("Bearer ") + kSessionToken);
    const json::Json body = bodyOf(upload);
    const QString library = identity();
    // The text form of a UUID, 36 characters, in capitals.
    ASSERT_EQ(library.size(), 36);
    EXPECT_EQ(library, library.toUpper());
    EXPECT_EQ(body["source"], "apple_music");
    EXPECT_EQ(body["library"], library.toStdString());
    // Of the 2,500 songs the 2,000 most played are sent. The last one, index 1999, has 2500 - 1999
    // = 501 plays, so the songs with 500 or fewer are dropped.
    ASSERT_EQ(body["songs"].size(), 2000u);
    EXPECT_EQ(body["songs"][0], json::Json::parse(R"({"artist":"Artist 0","title":"Title 0","plays":2500,
                                                      "lastPlayed":"2024-05-01T12:30:00Z","owned":true})"));
    EXPECT_EQ(body["songs"][1]["lastPlayed"], "2024-05-01T12:29:00Z");
    // A song without a date has no such key at all, instead of a null.
    EXPECT_FALSE(body["songs"][2].contains("lastPlayed"));
    EXPECT_EQ(body["songs"][1999]["plays"], 501);
    // The keys in the order they are written.
    EXPECT_EQ(upload.body.left(40), R"({"source":"apple_music","library":")" + library.toUtf8().left(5));

    EXPECT_TRUE(settings.value(keys::listeningAppleMusicLinked));
    // The record names account and library together, so a change of either makes the next upload
    // due.
    EXPECT_EQ(settings.value(keys::listeningUploadedFor), QString(kAccountID) + u'/' + library);
    // Compared in whole seconds, which is as fine as the 24-hour rule needs.
    EXPECT_EQ(settings.value(keys::listeningUploadedAt).toSecsSinceEpoch(),
              static_cast<qint64>(clock.now().unixTime()));
    // The single entry is 1: one notification, at a moment when the server already had the upload.
    EXPECT_EQ(notified, std::vector<int>{1});  // after the server took it
}

TEST_F(ListeningTasteTest, AtMostOneUploadADayForEachAccount) {
    signIn();
    music->set(true, playedSongs(3));
    ListeningTaste& listening = makeTaste();
    ASSERT_TRUE(await(listening.link()));
    ASSERT_EQ(server.requestCount(), 1);

    // One step of the timetable. The wait counts from the previous step, not from the first
    // upload.
    struct Step {
        const char* what;
        std::chrono::seconds wait;
        const char* account;  // null: the same
        bool sends;
    };
    // Only one upload is remembered. After 60 + 3,600 + 79,140 = 82,800 seconds, 23 hours, the
    // first account would not be due yet, but the other account's upload has taken its place in
    // the settings, so it sends again. The last two steps meet the limit exactly: 86,399 seconds
    // are too few and 86,400 are enough.
    const std::vector<Step> steps = {
        {"a minute later", 60s, nullptr, false},
        {"another account an hour later", 3600s, kOtherAccountID, true},
        {"the first account again, 23 hours after its upload", 79'140s, kAccountID, true},  // its key was replaced
        {"the same account a second before 24 hours", 86'399s, nullptr, false},
        {"the same account at 24 hours", 1s, nullptr, true},
    };
    int expected = 1;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        clock.advance(step.wait);
        if (step.account) {
            // The taste goes before the store it was built from, and signing in as the other
            // account then makes a new store.
            taste.reset();
            store.reset();
            signIn(step.account);
            makeTaste();
        }
        trigger();
        if (step.sends) ++expected;
        // The upload has ended by now, so this pause is for a request that should not come.
        spinEvents(50ms);
        EXPECT_EQ(server.requestCount(), expected);
    }
    const auto last = server.requests().back();
    EXPECT_EQ(bodyOf(last)["library"], identity().toStdString());  // one identity for every account
}

TEST_F(ListeningTasteTest, RefusedAccessChangesNothing) {
    signIn();
    music->set(false);
    ListeningTaste& listening = makeTaste();
    PrintedLines printed;
    EXPECT_FALSE(await(listening.link()));
    // A refusal is reported as well, with the answer it gave.
    EXPECT_EQ(printed.take(), (std::vector<std::string>{
                                  "[analytics] music_access_result  environment=production granted=false"}));
    // Tested with contains() because a stored false would already be a change.
    EXPECT_FALSE(settings.contains(keys::listeningAppleMusicLinked));
    EXPECT_FALSE(settings.contains(keys::listeningUploadedFor));
    spinEvents(100ms);
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_TRUE(notified.empty());
}

TEST_F(ListeningTasteTest, LinkedWhileSignedOutUploadsAtTheFirstTriggerAfterSignIn) {
    makeStore();
    music->set(true, playedSongs(2));
    ListeningTaste& listening = makeTaste();
    // The result is the answer about access, not the fate of an upload, so it is true although
    // nothing could be sent.
    EXPECT_TRUE(await(listening.link()));
    EXPECT_TRUE(settings.value(keys::listeningAppleMusicLinked));
    spinEvents(100ms);
    EXPECT_EQ(server.requestCount(), 0);

    taste.reset();
    store.reset();
    signIn();
    makeTaste();
    // Not forced: no upload has been recorded, so one is due at once. The new taste learns of the
    // link from the settings.
    trigger();
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(ListeningTasteTest, AFailedUploadIsTriedAgainAtTheNextTrigger) {
    signIn();
    music->set(true, playedSongs(2));
    // Queued for the first upload only. The next one gets the 204 of the route.
    server.enqueue(Reply::json(R"({"error":"later"})", 500));
    ListeningTaste& listening = makeTaste();
    EXPECT_TRUE(await(listening.link()));
    // Neither half of the record is written after a failure, which is what lets the next trigger
    // send without waiting 24 hours.
    EXPECT_FALSE(settings.contains(keys::listeningUploadedFor));
    EXPECT_FALSE(settings.contains(keys::listeningUploadedAt));
    EXPECT_TRUE(notified.empty());
    trigger();
    EXPECT_EQ(server.requestCount(), 2);
    EXPECT_TRUE(settings.contains(keys::listeningUploadedFor));

    // An unreadable library still sends its (empty) summary.
    music->set(true, {});
    // Forced, because the upload just above succeeded and the clock has not moved since.
    trigger(true);
    ASSERT_EQ(server.requestCount(), 3);
    EXPECT_EQ(bodyOf(server.requests()[2])["songs"], json::Json::array());
}

TEST_F(ListeningTasteTest, UnlinkingForgetsAndHasTheServerDropTheTasteWhileSignedIn) {
    signIn();
    music->set(true, playedSongs(2));
    ListeningTaste& listening = makeTaste();
    ASSERT_TRUE(await(listening.link()));
    listening.unlink();
    // unlink() is not awaited, so the removal has to be waited for.
    ASSERT_TRUE(server.waitForRequests(2));
    const auto removal = server.requests()[1];
    // The removal names the library in the query and has no body. The identity itself stays in the
    // Keychain after unlinking.
    EXPECT_EQ(removal.requestLine, "DELETE /api/v1/listening?library=" + identity().toUtf8() + " HTTP/1.1");
    EXPECT_EQ(removal.header("Authorization"), QByteArray("Bearer ") + kSessionToken);
    EXPECT_TRUE(removal.body.isEmpty());
    EXPECT_FALSE(settings.value(keys::listeningAppleMusicLinked));
    EXPECT_FALSE(settings.contains(keys::listeningUploadedFor));
    EXPECT_FALSE(settings.contains(keys::listeningUploadedAt));
    // One notification for the upload and one for the unlinking.
    EXPECT_EQ(notified.size(), 2u);

    // Linking again uploads at once, under the same identity.
    const QString library = identity();
    // Unlinking cleared the upload record, so this goes out although the clock still stands at the
    // first upload.
    ASSERT_TRUE(await(listening.link()));
    EXPECT_EQ(bodyOf(server.requests().back())["library"], library.toStdString());

    // Signed out: forgotten and told, nothing sent.
    (void)Keychain::remove(Keychain::sessionToken);
    const int before = server.requestCount();
    listening.unlink();
    spinEvents(100ms);
    EXPECT_EQ(server.requestCount(), before);
    EXPECT_FALSE(settings.value(keys::listeningAppleMusicLinked));
    // The third came from linking again and the fourth from this unlinking, which notifies even
    // with no request to make.
    EXPECT_EQ(notified.size(), 4u);
}

TEST_F(ListeningTasteTest, NothingIsSentUnderAnIdentityThatCannotBeKept) {
    signIn();
    music->set(true, playedSongs(2));
    // Set before the identity is first needed, so that there is no earlier one to fall back on.
    inMemorySecrets().failWrites(true);
    ListeningTaste& listening = makeTaste();
    EXPECT_TRUE(await(listening.link()));
    // Without a stored identity there is no query, and neither the upload of link() nor the
    // removal of unlink() is sent. An identity used once and then lost would leave the server a
    // library that could not be named again.
    EXPECT_EQ(listening.libraryQuery(), std::nullopt);
    listening.unlink();
    spinEvents(100ms);
    EXPECT_EQ(server.requestCount(), 0);

    // Once it can be kept, it is made once and used from then on.
    inMemorySecrets().failWrites(false);
    // Asking is enough to make the identity and store it; no linking is needed.
    const auto query = listening.libraryQuery();
    ASSERT_TRUE(query);
    EXPECT_EQ((*query)[0].value, identity());
    // A second call must return the stored identity and not make a new one.
    EXPECT_EQ(listening.libraryQuery()->at(0).value, identity());
}

}  // namespace
