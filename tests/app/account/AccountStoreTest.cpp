// The account store against a fake server, with in-memory secrets and a temporary settings file:
// sign-in by code, refresh, sign-out and deletion, what they store and report, and bad answers.

#include <memory>

#include <gtest/gtest.h>

#include "app/account/AccountSettings.h"
#include "app/account/AccountStore.h"
#include "app/account/Analytics.h"
#include "shared/secrets/InMemorySecretStore.h"
#include "shared/secrets/Keychain.h"
#include "tests/app/account/AccountTestSupport.h"
#include "tests/support/TestEnvironment.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;
using Reply = FakeHttpServer::Reply;

namespace {

// The same id in both cases. The server's code check sends the lower-case form, the settings keep
// the upper-case one, and analytics is told the lower-case one.
const char* kId = "8F4A5C1E-2B3D-4E5F-8A9B-0C1D2E3F4A5B";
const char* kLowerId = "8f4a5c1e-2b3d-4e5f-8a9b-0c1d2e3f4a5b";
const char* kToken = "s3ss10n-T0ken";

QByteArray account(const char* id = kId) { return QByteArray(R"({"id":")") + id + R"(","email":"a@b.c"})"; }
QByteArray signedIn(bool created) {
    return QByteArray(R"({"token":")") + kToken + R"(","account":)" + account(kLowerId) + R"(,"created":)" +
           (created ? "true" : "false") + "}";
}
// A full profile answer: the account, two experiments and a further key, "plan", with which the
// answer must still be readable.
QByteArray me() { return R"({"account":)" + account() + R"(,"experiments":{"onboarding":"b","tour":"short"},"plan":1})"; }

// Throws std::bad_cast, and so fails the test, if the default secret store is of another kind.
InMemorySecretStore& secrets() { return dynamic_cast<InMemorySecretStore&>(*defaultSecretStore()); }

class AccountStoreTest : public ::testing::Test, public ServerScene {
protected:
    // The secret store is shared by the whole process, so a token or a write failure left by one
    // test would reach the next.
    AccountStoreTest() {
        (void)Keychain::remove(Keychain::sessionToken);
        secrets().failWrites(false);
    }
    // Done here as well, because a failed assertion can leave a test before its last line.
    ~AccountStoreTest() override { secrets().failWrites(false); }

    // The new store is built before the old one is destroyed. A test that wants a restart resets
    // the pointer first, so the two do not overlap.
    AccountStore& makeStore() {
        store = std::make_unique<AccountStore>(settings, analytics, network, config);
        return *store;
    }

    // A store that was signed in before this launch.
    AccountStore& signedInStore() {
        // The store reads its state when it is built, so the settings and the token have to be
        // there before it. The experiment value "a" differs from the "b" of a refresh, which shows
        // whether one was applied.
        settings.setValue(keys::accountCurrent, account());
        settings.setValue(keys::accountExperiments, QVariantMap{{"onboarding", "a"}});
        EXPECT_TRUE(Keychain::write(kToken, Keychain::sessionToken, false).ok());
        // Takes in the "identify" line the store prints while it is built, so a later capture
        // starts empty.
        PrintedLines quiet;
        return makeStore();
    }

    std::string settingsText() { 
        // Settings may hold values back in memory; this writes them out, so the file read next has
        // everything.
        settings.sync();
        return readFile(folder / "Harmolade.conf");
    }

    // The order of the members counts: the settings file lies in the folder, analytics uses the
    // settings, and the store, which uses both, comes last and is destroyed first.
    TemporaryFolder folder;
    Settings settings{QString::fromStdString((folder / "Harmolade.conf").string())};
    AppConfig noToken;
    Analytics analytics{settings, noToken};  // prints
    std::unique_ptr<AccountStore> store;
};

TEST_F(AccountStoreTest, ANewAccountIsStoredIdentifiedReportedThenRefreshed) {
    // Set beforehand so that the test can see the sign-in remove it.
    settings.setValue(keys::accountSkippedSignIn, true);
    AccountStore& accountStore = makeStore();
    server.route("POST", "/api/v1/auth/email/verify", Reply::json(signedIn(true)));
    server.route("GET", "/api/v1/me", Reply::json(me()));

    PrintedLines printed;
    const ApiOutcome outcome = await(accountStore.verifyEmailCode("a@b.c", "123456"));
    const auto lines = printed.take();
    ASSERT_TRUE(outcome.ok()) << outcome.failureText().toStdString();

    EXPECT_EQ(Keychain::read(Keychain::sessionToken), kToken);
    EXPECT_TRUE(accountStore.isSignedIn());
    const auto stored = json::Json::parse(settings.value(keys::accountCurrent).toStdString());
    EXPECT_EQ(stored, json::Json::parse(account()));  // the id in upper case
    EXPECT_FALSE(settings.contains(keys::accountSkippedSignIn));
    EXPECT_FALSE(accountStore.skippedSignIn());
    // The account is identified before the event is sent, and the refresh that follows adds no
    // line of its own.
    EXPECT_EQ(lines, (std::vector<std::string>{std::string("[analytics] identify ") + kLowerId,
                                               "[analytics] account_created  environment=production"}));

    // The refresh ran before the sign-in finished, with the new token.
    const auto requests = server.requests();
    // Exactly two requests: the code check goes out without a token, as there is none yet, and the
    // refresh carries the new one.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].requestLine, "POST /api/v1/auth/email/verify HTTP/1.1");
    EXPECT_EQ(json::Json::parse(requests[0].body.toStdString()), json::Json::parse(R"({"email":"a@b.c","code":"123456"})"));
    EXPECT_EQ(requests[0].header("Authorization"), std::nullopt);
    EXPECT_EQ(requests[1].requestLine, "GET /api/v1/me HTTP/1.1");
    EXPECT_EQ(requests[1].header("Authorization"), QByteArray("Bearer ") + kToken);
    EXPECT_EQ(accountStore.experiments(), (std::map<std::string, std::string>{{"onboarding", "b"}, {"tour", "short"}}));

    // The token is kept only in the secret store.
    EXPECT_EQ(settingsText().find(kToken), std::string::npos);
    for (const auto& line : lines) EXPECT_EQ(line.find(kToken), std::string::npos);
}

TEST_F(AccountStoreTest, AnExistingAccountSignsIn) {
    AccountStore& accountStore = makeStore();
    server.route("POST", "/api/v1/auth/email/verify", Reply::json(signedIn(false)));
    server.route("GET", "/api/v1/me", Reply::json(me()));
    PrintedLines printed;
    ASSERT_TRUE(await(accountStore.verifyEmailCode("a@b.c", "654321")).ok());
    // Only the "created" flag in the answer decides between this event and account_created. The
    // line before it, the identification, is not looked at here.
    EXPECT_EQ(printed.take().back(), "[analytics] signed_in  environment=production");
}

TEST_F(AccountStoreTest, ASignInThisComputerCannotKeepStoresNothing) {
    AccountStore& accountStore = makeStore();
    server.route("POST", "/api/v1/auth/email/verify", Reply::json(signedIn(true)));
    // From here on writing the token fails. The server has accepted the code by then, so the store
    // has to give up a sign-in that was already granted.
    secrets().failWrites(true);
    PrintedLines printed;
    const ApiOutcome outcome = await(accountStore.verifyEmailCode("a@b.c", "123456"));
    EXPECT_TRUE(printed.take().empty());
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.failureText(), "Couldn't store your sign-in on this computer.");
    EXPECT_FALSE(accountStore.account().has_value());
    EXPECT_FALSE(settings.contains(keys::accountCurrent));
    EXPECT_FALSE(Keychain::read(Keychain::sessionToken).has_value());
    // A refresh that should not happen cannot be waited for, so the events run for a moment before
    // the requests are counted.
    spinEvents(50ms);
    EXPECT_EQ(server.requestCount(), 1);  // no refresh
}

TEST_F(AccountStoreTest, ACodeCheckThatCannotBeReadStoresNothing) {
    AccountStore& accountStore = makeStore();
    // Each body spoils one thing: a key left out, a value of the wrong type, an id that is no
    // UUID, text cut short, or valid JSON that is no object.
    const std::pair<const char*, QByteArray> cases[] = {
        {"no token", R"({"account":)" + account() + R"(,"created":true})"},
        {"no account", QByteArray(R"({"token":"t","created":true})")},
        {"no created", QByteArray(R"({"token":"t","account":)") + account() + "}"},
        {"created as text", QByteArray(R"({"token":"t","created":"yes","account":)") + account() + "}"},
        {"an id that is no UUID", QByteArray(R"({"token":"t","created":true,"account":{"id":"42","email":"a@b.c"}})")},
        {"an account without e-mail", QByteArray(R"({"token":"t","created":true,"account":{"id":")") + kId + "\"}}"},
        {"broken JSON", QByteArray(R"({"token":"t",)")},
        {"a list", QByteArray("[]")},
    };
    for (const auto& [what, body] : cases) {
        SCOPED_TRACE(what);
        server.enqueue(Reply::json(body));
        PrintedLines printed;
        const ApiOutcome outcome = await(accountStore.verifyEmailCode("a@b.c", "123456"));
        EXPECT_TRUE(printed.take().empty());
        EXPECT_EQ(outcome.failureText(), "The server's answer couldn't be read.");
        EXPECT_FALSE(accountStore.account().has_value());
        EXPECT_FALSE(Keychain::read(Keychain::sessionToken).has_value());
    }
    EXPECT_FALSE(settings.contains(keys::accountCurrent));
    // One request for each body, so no refresh followed an answer that could not be read.
    EXPECT_EQ(server.requestCount(), static_cast<int>(std::size(cases)));
}

TEST_F(AccountStoreTest, ARefusedCodeIsTheServersWordsAndStoresNothing) {
    AccountStore& accountStore = makeStore();
    // The answer has no body, so the text shown does not come from it.
    server.enqueue(Reply::empty(401));
    const ApiOutcome outcome = await(accountStore.verifyEmailCode("a@b.c", "000000"));
    EXPECT_EQ(outcome.failureText(), "That code isn't right.");
    EXPECT_FALSE(accountStore.account().has_value());

    // Asking for a code succeeds without signing anyone in.
    server.enqueue(Reply::json("{}"));
    EXPECT_TRUE(await(accountStore.startEmailSignIn(" A@b.c")).ok());
    EXPECT_EQ(server.requests().back().body, R"({"email":" A@b.c"})");  // as given
    EXPECT_FALSE(accountStore.account().has_value());
}

TEST_F(AccountStoreTest, AnUnauthorizedRefreshEndsTheSessionHere) {
    AccountStore& accountStore = signedInStore();
    // A 401 means the token no longer counts. Unlike the failures in the next test, it clears the
    // token, the account and the experiments.
    server.route("GET", "/api/v1/me", Reply::json(R"({"error":"expired"})", 401));
    PrintedLines printed;
    await(accountStore.refresh());
    // The session ends with a single reset and no sign-out event.
    EXPECT_EQ(printed.take(), (std::vector<std::string>{"[analytics] reset"}));
    EXPECT_FALSE(Keychain::read(Keychain::sessionToken).has_value());
    EXPECT_FALSE(accountStore.account().has_value());
    EXPECT_TRUE(accountStore.experiments().empty());
    EXPECT_FALSE(settings.contains(keys::accountCurrent));
    EXPECT_FALSE(settings.contains(keys::accountExperiments));
    EXPECT_FALSE(accountStore.skippedSignIn());
}

TEST_F(AccountStoreTest, ARefreshThatFailsOtherwiseChangesNothing) {
    AccountStore& accountStore = signedInStore();
    // In the first two answers the account is readable and the experiments are not. The whole
    // answer has to be refused, not half of it applied.
    const std::pair<const char*, Reply> cases[] = {
        {"no experiments", Reply::json(R"({"account":)" + account() + "}")},
        {"an experiment that is no text", Reply::json(R"({"account":)" + account() + R"(,"experiments":{"a":1}})")},
        {"broken JSON", Reply::json("{")},
        {"a server failure", Reply::json(R"({"error":"down"})", 503)},
        {"a hang-up", Reply::hangingUp()},
    };
    for (const auto& [what, reply] : cases) {
        SCOPED_TRACE(what);
        // The capture copies the reply, so the handler has its own and does not depend on the
        // loop's variable.
        server.setHandler([reply = reply](const FakeHttpServer::Request&) { return reply; });
        await(accountStore.refresh());
        EXPECT_TRUE(accountStore.isSignedIn());
        EXPECT_EQ(accountStore.experiments(), (std::map<std::string, std::string>{{"onboarding", "a"}}));
    }
    // With no server address a refresh has nowhere to go, and the session has to survive that too.
    config.apiBase.clear();
    await(accountStore.refresh());
    EXPECT_TRUE(accountStore.isSignedIn());
}

TEST_F(AccountStoreTest, SigningOutAlwaysEndsTheSessionHere) {
    AccountStore& accountStore = signedInStore();
    server.route("POST", "/api/v1/auth/sign-out", Reply::empty(204));
    PrintedLines printed;
    await(accountStore.signOut());
    EXPECT_EQ(printed.take(), (std::vector<std::string>{"[analytics] reset"}));
    // The request still carries the token, so the store has to read it before it clears the
    // session.
    EXPECT_EQ(server.requests().back().header("Authorization"), QByteArray("Bearer ") + kToken);
    EXPECT_FALSE(accountStore.isSignedIn());
    EXPECT_FALSE(settings.contains(keys::accountCurrent));

    // Offline: the server call fails, the session still ends.
    store.reset();
    AccountStore& offline = signedInStore();
    // The address is changed under a living store, so this works only because the store looks it
    // up for each call and keeps no copy.
    config.apiBase = FakeHttpServer::refusingUrl().toString();
    await(offline.signOut());
    EXPECT_FALSE(offline.isSignedIn());
    EXPECT_FALSE(Keychain::read(Keychain::sessionToken).has_value());
}

TEST_F(AccountStoreTest, DeletingTheAccount) {
    AccountStore& accountStore = signedInStore();

    // Offline: it fails and the user stays signed in.
    config.apiBase = FakeHttpServer::refusingUrl().toString();
    const ApiOutcome offline = await(accountStore.deleteAccount());
    EXPECT_EQ(offline.failureText(), "Couldn't reach Harmolade. Check your connection and try again.");
    EXPECT_TRUE(accountStore.isSignedIn());
    EXPECT_TRUE(settings.contains(keys::accountCurrent));

    // The same store is pointed back at the fake server, so the second attempt differs from the
    // first only in getting an answer.
    config.apiBase = server.base() + "/api";
    server.route("DELETE", "/api/v1/account", Reply::empty(204));
    PrintedLines printed;
    EXPECT_TRUE(await(accountStore.deleteAccount()).ok());
    // The event goes out before the reset, while analytics still knows which account it belongs
    // to.
    EXPECT_EQ(printed.take(), (std::vector<std::string>{"[analytics] account_deleted  environment=production",
                                                        "[analytics] reset"}));
    EXPECT_EQ(server.requests().back().requestLine, "DELETE /api/v1/account HTTP/1.1");
    EXPECT_FALSE(accountStore.isSignedIn());

    // Without a token: nothing to do, and no failure.
    const int sent = server.requestCount();
    // The deletion above removed the token. The call now succeeds without a request, so repeating
    // it does no harm.
    EXPECT_TRUE(await(accountStore.deleteAccount()).ok());
    EXPECT_EQ(server.requestCount(), sent);
}

TEST_F(AccountStoreTest, ANewStoreOnTheSameSettingsRestoresTheState) {
    {
        AccountStore& accountStore = makeStore();
        server.route("POST", "/api/v1/auth/email/verify", Reply::json(signedIn(false)));
        server.route("GET", "/api/v1/me", Reply::json(me()));
        // Scoped to this block, so the capture has ended before the next one starts.
        PrintedLines quiet;
        ASSERT_TRUE(await(accountStore.verifyEmailCode("a@b.c", "123456")).ok());
    }
    // With the first store destroyed, what the next one knows can come only from the settings and
    // the secret store.
    store.reset();
    PrintedLines printed;
    AccountStore& restored = makeStore();
    // A restored account is identified again at start-up, but no sign-in event is sent.
    EXPECT_EQ(printed.take(), (std::vector<std::string>{std::string("[analytics] identify ") + kLowerId}));
    ASSERT_TRUE(restored.account().has_value());
    EXPECT_EQ(restored.account()->id.toString(), kId);
    EXPECT_EQ(restored.account()->email, "a@b.c");
    EXPECT_EQ(restored.experiments(), (std::map<std::string, std::string>{{"onboarding", "b"}, {"tour", "short"}}));
    EXPECT_TRUE(restored.isSignedIn());

    // Without the token the account is remembered but not signed in.
    ASSERT_TRUE(Keychain::remove(Keychain::sessionToken).ok());
    EXPECT_TRUE(restored.account().has_value());
    EXPECT_FALSE(restored.isSignedIn());
}

TEST_F(AccountStoreTest, StoredValuesThatDoNotDecodeCountAsAbsent) {
    settings.setValue(keys::accountCurrent, QByteArray(R"({"id":"nope","email":"a@b.c"})"));
    // One entry of the wrong type drops the whole map: the readable "onboarding" is not kept
    // either.
    settings.setValue(keys::accountExperiments, QVariantMap{{"onboarding", "a"}, {"level", 3}});
    // Goes to the underlying store to put a text where a yes or no belongs; it has to read as
    // false.
    settings.store().setValue(QStringLiteral("account.skippedSignIn"), QStringLiteral("maybe"));
    PrintedLines printed;
    AccountStore& accountStore = makeStore();
    EXPECT_TRUE(printed.take().empty());  // nobody to identify
    EXPECT_FALSE(accountStore.account().has_value());
    EXPECT_TRUE(accountStore.experiments().empty());
    EXPECT_FALSE(accountStore.skippedSignIn());
    EXPECT_TRUE(settings.contains(keys::accountCurrent));  // left until replaced
}

TEST_F(AccountStoreTest, ACancelledRefreshStopsItsRequestAndChangesNothing) {
    AccountStore& accountStore = signedInStore();
    server.setHandler([](const FakeHttpServer::Request&) { return Reply::silence(); });
    QFuture<void> refresh = accountStore.refresh();
    // Cancelling has to hit a request on its way, so the test first waits until the server has
    // received it.
    ASSERT_TRUE(server.waitForRequests(1));
    refresh.cancel();
    EXPECT_TRUE(waitUntil([&] { return refresh.isFinished(); }));
    // Gives anything the cancelled refresh might still do time to happen before the state is
    // compared with the one at the start.
    spinEvents(50ms);
    EXPECT_TRUE(accountStore.isSignedIn());
    EXPECT_EQ(accountStore.experiments(), (std::map<std::string, std::string>{{"onboarding", "a"}}));
}

}  // namespace
