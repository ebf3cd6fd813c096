// The player's profile and the listening upload as the library window keeps them on the server: what
// each trigger sends, with the requests as the server received them.

#include <gtest/gtest.h>

#include "app/account/CatalogSync.h"
#include "app/account/ListeningTaste.h"
#include "app/account/ServerCatalog.h"
#include "tests/app/account/ServerTestScene.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;
using Reply = FakeHttpServer::Reply;

namespace {

// CatalogSync is told which settings hold the profile, so the test supplies its own pair. Both
// default to an empty string, and an empty instrument counts as no profile to send.
const SettingKey<QString> kInstrument{"player.instrument", QString()};
const SettingKey<QString> kGuitarStyle{"player.guitarStyle", QString()};

// Joins the taste, the catalogue and the sync on one store and one set of settings. Tests change a
// setting or call a trigger and compare what sent() returns, which is what arrived since its
// previous call.
class CatalogSyncTest : public ServerTestScene {
protected:
    CatalogSyncTest() {
        server.route("PUT", "/api/v1/profile", Reply::empty(204));
        server.route("PUT", "/api/v1/listening", Reply::empty(204));
        // Access is granted and there is one played song, so an upload has something to carry. Its
        // body is not compared here.
        music->set(true, {{"Mara Vell", "Copper", 3, std::nullopt, true}});
    }

    CatalogSync& makeSync() {
        if (!store) makeStore();
        listening = std::make_unique<ListeningTaste>(settings, *store, analytics, music, clock);
        catalog = std::make_unique<ServerCatalog>(*store, *listening);
        // Built last and declared last, because it is given the store, the catalogue and the
        // taste. It therefore also goes first when the fixture is destroyed.
        sync = std::make_unique<CatalogSync>(*store, *catalog, *listening, settings,
                                             CatalogSync::ProfileKeys{kInstrument, kGuitarStyle});
        return *sync;
    }

    // What reached the server since the last call, as "<method> <path> <body>", in the order sent.
    std::vector<std::string> sent(int expected) {
        // The server counts from the start of the test, so the target is what was already seen
        // plus what is new. With 0 expected this returns at once, and the pause after it is what
        // would reveal a stray request.
        EXPECT_TRUE(server.waitForRequests(seen_ + expected));
        spinEvents(150ms);
        std::vector<std::string> lines;
        const auto all = server.requests();
        for (std::size_t i = static_cast<std::size_t>(seen_); i < all.size(); ++i) {
            std::string line = all[i].method.toStdString() + " " + all[i].path().toStdString();
            // Only the profile's body is added. A listening body contains a generated library
            // identity that cannot be written into an expected line.
            if (all[i].path() == "/api/v1/profile") line += " " + all[i].body.toStdString();
            lines.push_back(line);
        }
        seen_ = static_cast<int>(all.size());
        // The lines are compared in alphabetical order, so tests list them that way and do not
        // depend on which request arrived first.
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    std::unique_ptr<ListeningTaste> listening;
    std::unique_ptr<ServerCatalog> catalog;
    std::unique_ptr<CatalogSync> sync;

private:
    int seen_ = 0;
};

TEST_F(CatalogSyncTest, TheProfileAsItIsStored) {
    signIn();
    struct Case {
        const char* instrument;  // null: missing
        const char* style;
        std::vector<std::string> sent;
    };
    // A missing style and an empty one both leave the guitarStyle key out. Without an instrument
    // nothing is sent, even when a style is stored.
    const std::vector<Case> cases = {
        {"bass", "lead", {R"(PUT /api/v1/profile {"instrument":"bass","guitarStyle":"lead"})"}},
        {"guitar", nullptr, {R"(PUT /api/v1/profile {"instrument":"guitar"})"}},
        {"guitar", "", {R"(PUT /api/v1/profile {"instrument":"guitar"})"}},
        {nullptr, "lead", {}},
        {"", "rhythm", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instrument ? c.instrument : "(missing)");
        // The old sync has to go before makeSync() replaces the catalogue and the taste it was
        // built from.
        sync.reset();
        // Null removes the key and "" stores an empty string, so both kinds of absence are tried.
        if (c.instrument) settings.setValue(kInstrument, QString(c.instrument)); else settings.remove(kInstrument);
        if (c.style) settings.setValue(kGuitarStyle, QString(c.style)); else settings.remove(kGuitarStyle);
        // Called directly, without setShown(true): pushing the profile does not depend on the
        // window's content showing.
        makeSync().pushProfile();
        EXPECT_EQ(sent(static_cast<int>(c.sent.size())), c.sent);
    }
    const auto profile = server.requests().front();
    EXPECT_EQ(profile.header("Authorization"), QByteArray("Bearer ") + kSessionToken);
    EXPECT_EQ(profile.header("Content-Type"), QByteArray("application/json"));
}

TEST_F(CatalogSyncTest, WhatEachTriggerSends) {
    settings.setValue(kInstrument, QStringLiteral("bass"));
    // Marks the library as linked without calling link(), which would upload at once. The first
    // upload is therefore still due when the content appears.
    settings.setValue(keys::listeningAppleMusicLinked, true);
    signIn();
    CatalogSync& catalogSync = makeSync();

    // Nothing before the window's content shows.
    settings.setValue(kInstrument, QStringLiteral("keys"));
    catalogSync.applicationBecameActive();
    EXPECT_EQ(sent(0), std::vector<std::string>{});

    // Both parts go out on showing. The profile says "keys", the value set while hidden, so it is
    // read when it is sent.
    catalogSync.setShown(true);
    EXPECT_EQ(sent(2), (std::vector<std::string>{R"(PUT /api/v1/listening)", R"(PUT /api/v1/profile {"instrument":"keys"})"}));

    settings.setValue(kInstrument, QStringLiteral("drums"));
    EXPECT_EQ(sent(1), std::vector<std::string>{R"(PUT /api/v1/profile {"instrument":"drums"})"});
    // The style is sent along with drums too: it is not limited to guitar players.
    settings.setValue(kGuitarStyle, QStringLiteral("acoustic"));
    EXPECT_EQ(sent(1), std::vector<std::string>{R"(PUT /api/v1/profile {"instrument":"drums","guitarStyle":"acoustic"})"});

    // Becoming active: only the upload, and only after 24 hours.
    catalogSync.applicationBecameActive();
    EXPECT_EQ(sent(0), std::vector<std::string>{});
    // Exactly 24 hours after the last upload is enough, and the clock moves only when the test
    // moves it.
    clock.advance(24h);
    catalogSync.applicationBecameActive();
    EXPECT_EQ(sent(1), std::vector<std::string>{"PUT /api/v1/listening"});

    // Signed out: nothing at all, not even for a changed setting.
    await(store->signOut());
    (void)sent(1);  // the sign-out itself
    settings.setValue(kInstrument, QStringLiteral("guitar"));
    // Makes an upload due by time as well, so being signed out is the one thing holding it back.
    clock.advance(24h);
    catalogSync.applicationBecameActive();
    EXPECT_EQ(sent(0), std::vector<std::string>{});

    // Another account: its profile and its upload.
    server.route("POST", "/api/v1/auth/email/verify",
                 Reply::json(QByteArray(R"({"token":"t2","account":{"id":")") + kOtherAccountID +
                             R"(","email":"b@c.d"},"created":false})"));
    // The account lookup that follows signing in fails on purpose. The new account's profile and
    // upload must go out all the same.
    server.route("GET", "/api/v1/me", Reply::json("{}", 500));
    ASSERT_TRUE(await(store->verifyEmailCode("b@c.d", "123456")).ok());
    // The instrument changed while signed out reaches the server here, together with the style
    // kept from before.
    EXPECT_EQ(sent(4), (std::vector<std::string>{"GET /api/v1/me", "POST /api/v1/auth/email/verify", "PUT /api/v1/listening",
                                                 R"(PUT /api/v1/profile {"instrument":"guitar","guitarStyle":"acoustic"})"}));

    // Gone with the window's content.
    catalogSync.setShown(false);
    settings.setValue(kInstrument, QStringLiteral("bass"));
    catalogSync.applicationBecameActive();
    EXPECT_EQ(sent(0), std::vector<std::string>{});
}

}  // namespace
