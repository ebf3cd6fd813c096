// The sign-in gate without a screen: when it opens, the token read afresh, the refresh per account.

#include <gtest/gtest.h>

#include "app/account/AccountSettings.h"
#include "app/account/AccountStore.h"
#include "app/account/SignInModel.h"
#include "app/shell/Settings.h"
#include "app/application/SignedInGate.h"
#include "tests/app/account/AccountTestSupport.h"
#include "tests/app/application/ApplicationFixture.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;
using Reply = FakeHttpServer::Reply;

namespace {

// The id that storeState saves and the sign-in routes return. kAccountB is what the server names
// instead when a test needs the id to change, and as it has only digits, its comparison with
// toString() does not depend on letter case.
const char* kAccountA = "8F4A5C1E-2B3D-4E5F-8A9B-0C1D2E3F4A5B";
const char* kAccountB = "11111111-2222-4333-8444-555555555555";

// The id is spliced in unescaped, so it must not hold quotes or backslashes. The same text serves
// as the stored setting and as the account object inside the server's replies.
QByteArray accountJson(const char* id) { return QByteArray(R"({"id":")") + id + R"(","email":"a@b.c"})"; }
QByteArray me(const char* id) { return R"({"account":)" + accountJson(id) + R"(,"experiments":{"onboarding":"b"}})"; }

class SignedInGateTest : public ::testing::Test, public ApplicationFixture {
protected:
    // A false flag leaves an entry as it is and does not remove it. The Settings object is gone
    // when this returns, before a test calls start().
    void storeState(bool account, bool token, bool skipped) {
        Settings settings(settingsFile());
        if (account) settings.setValue(keys::accountCurrent, accountJson(kAccountA));
        if (skipped) settings.setValue(keys::accountSkippedSignIn, true);
        if (token) {
            // A failure here returns from storeState only; the calling test carries on.
            ASSERT_TRUE(Keychain::write(QStringLiteral("T0k3n"), Keychain::sessionToken, false).ok());
        }
    }
};

TEST_F(SignedInGateTest, OpensWhenSignedInOrSkipped) {
    struct Case {
        bool account, token, skipped, open;
    };
    // Open is skipped || (account && token): an account without its token stays closed, yet the
    // same pair opens once skipped is set.
    const Case cases[] = {
        {false, false, false, false}, {true, false, false, false}, {false, true, false, false},
        {true, true, false, true},    {false, false, true, true},  {true, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "account " << c.account << " token " << c.token << " skipped " << c.skipped);
        // storeState only adds, so each row starts by clearing both places. Otherwise the account
        // of row two would meet the token of row three, and the gate would open where the row
        // expects it closed.
        std::filesystem::remove(settingsFile().toStdString());
        (void)Keychain::remove(Keychain::sessionToken);
        storeState(c.account, c.token, c.skipped);
        start();
        SignedInGate gate(app->account());
        EXPECT_EQ(gate.isOpen(), c.open);
        close();
    }
}

TEST_F(SignedInGateTest, ARemovedTokenMakesItAskAgainUnlessSkipped) {
    storeState(true, true, false);
    start();
    SignedInGate gate(app->account());
    EXPECT_TRUE(gate.isOpen());
    // Removed straight from the keychain, past the account store, so the gate keeps its last
    // answer until evaluate() reads the token again.
    ASSERT_TRUE(Keychain::remove(Keychain::sessionToken).ok());
    EXPECT_TRUE(gate.isOpen());  // nothing told it yet
    gate.evaluate();
    EXPECT_FALSE(gate.isOpen());

    app->account().skipSignIn();  // the store's change re-evaluates at once
    EXPECT_TRUE(gate.isOpen());
}

TEST_F(SignedInGateTest, RefreshesOncePerChangeOfTheAccountsId) {
    storeState(true, true, false);
    // The stored account is A but the reply names B, so the first refresh itself changes the id.
    server.route("GET", "/v1/me", Reply::json(me(kAccountB)));
    start();
    SignedInGate gate(app->account());
    EXPECT_EQ(server.requestCount(), 0);  // not shown yet

    gate.setShown(true);
    // Account A is refreshed and turns out to be B, which is refreshed once more.
    ASSERT_TRUE(server.waitForRequests(2));
    ASSERT_TRUE(waitUntil([&] { return app->account().account() && app->account().account()->id.toString() == kAccountB; }));
    // waitForRequests(2) returns without ruling out a third request; this pause gives one time to
    // arrive before the exact count.
    spinEvents(100ms);
    EXPECT_EQ(server.requestCount(), 2);
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.requestLine, "GET /v1/me HTTP/1.1");
        EXPECT_EQ(request.header("Authorization"), "Bearer T0k3n");
    }

    // With the id still B, neither evaluating again nor showing again sends a request.
    gate.evaluate();
    gate.setShown(true);
    spinEvents(50ms);
    EXPECT_EQ(server.requestCount(), 2);
    EXPECT_TRUE(gate.isOpen());
}

TEST_F(SignedInGateTest, AnUnauthorizedRefreshSignsOutAndTheGateAsksAgain) {
    storeState(true, true, false);
    server.route("GET", "/v1/me", Reply::json(R"({"error":"expired"})", 401));
    start();
    SignedInGate gate(app->account());
    ASSERT_TRUE(gate.isOpen());
    gate.setShown(true);
    // No evaluate() here: the gate has to close by itself once the 401 is handled.
    ASSERT_TRUE(waitUntil([&] { return !gate.isOpen(); }));
    EXPECT_FALSE(Keychain::read(Keychain::sessionToken).has_value());
    EXPECT_FALSE(app->settings().contains(keys::accountCurrent));
    EXPECT_FALSE(app->account().skippedSignIn());
}

TEST_F(SignedInGateTest, SigningInOnItsScreenOpensTheLibraryAndASignOutStartsTheScreenAfresh) {
    server.route("POST", "/v1/auth/email/start", Reply::json("{}"));
    server.route("POST", "/v1/auth/email/verify",
                 Reply::json(R"({"token":"T0k3n","created":true,"account":)" + accountJson(kAccountA) + "}"));
    // Gives the same id as the verify reply, so a refresh after signing in does not count as
    // another change of account.
    server.route("GET", "/v1/me", Reply::json(me(kAccountA)));
    server.route("POST", "/v1/auth/sign-out", Reply::empty(204));
    start();
    ASSERT_NE(showWindow(), nullptr);
    SignInModel* first = &app->signIn();
    first->setEmail("a@b.c");
    first->sendCode();
    ASSERT_TRUE(waitUntil([&] { return first->codeStep(); }));
    // The six digits are enough to go on to verification; the test makes no separate submit call.
    first->codeChanged("123456");
    ASSERT_TRUE(waitUntil([&] { return item("libraryView") != nullptr; }));
    EXPECT_TRUE(app->gate().isOpen());
    EXPECT_EQ(events(), (std::vector<std::string>{"app_first_opened", "account_created"}));

    await(app->account().signOut());
    ASSERT_TRUE(waitUntil([&] { return item("signInView") != nullptr; }));
    EXPECT_NE(&app->signIn(), first);  // the screen starts at its e-mail step again
    EXPECT_FALSE(app->signIn().codeStep());
    QQuickItem* title = item("signInTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("Welcome to Harmolade"));
}

}  // namespace
