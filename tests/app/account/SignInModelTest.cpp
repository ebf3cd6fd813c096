// The sign-in screen's model against a real account store and a fake server: texts, enable rules,
// steps, the code field's filter, failures, and calls that outlive the screen.

#include <memory>

#include <gtest/gtest.h>

#include "app/account/AccountSettings.h"
#include "app/account/AccountStore.h"
#include "app/account/SignInModel.h"
#include "shared/secrets/Keychain.h"
#include "tests/app/account/AccountTestSupport.h"
#include "tests/app/account/RecordingAnalytics.h"
#include "tests/support/TestEnvironment.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;
using Reply = FakeHttpServer::Reply;

namespace {

const QByteArray kSignedIn =
    R"({"token":"tok","created":false,"account":{"id":"8F4A5C1E-2B3D-4E5F-8A9B-0C1D2E3F4A5B","email":"a@b.c"}})";

class SignInModelTest : public ::testing::Test, public ServerScene {
protected:
    SignInModelTest() {
        (void)Keychain::remove(Keychain::sessionToken);
        server.route("POST", "/api/v1/auth/email/start", Reply::json("{}"));
        server.route("GET", "/api/v1/me", Reply::json(R"({"error":"later"})", 500));
    }

    // The bodies of the requests to `path`, in order.
    std::vector<json::Json> sent(const char* path) const {
        std::vector<json::Json> bodies;
        for (const auto& request : server.requests())
            if (request.path() == path) bodies.push_back(json::Json::parse(request.body.toStdString()));
        return bodies;
    }

    // Lets the model's call come back.
    void settle(SignInModel& model) {
        EXPECT_TRUE(waitUntil([&] { return !model.working(); }));
        spinEvents(20ms);
    }

    // A model in the code step for "a@b.c".
    void toCodeStep(SignInModel& model) {
        model.setEmail("a@b.c");
        model.sendCode();
        settle(model);
        ASSERT_TRUE(model.codeStep());
    }

    TemporaryFolder folder;
    Settings settings{QString::fromStdString((folder / "Harmolade.conf").string())};
    RecordingAnalytics analytics{settings};
    AccountStore account{settings, analytics.analytics, network, config};
};

TEST_F(SignInModelTest, TheEmailStepSendsTheTrimmedAddress) {
    SignInModel model(account);
    EXPECT_FALSE(model.codeStep());
    EXPECT_EQ(model.title(), "Welcome to Harmolade");
    EXPECT_EQ(model.subtitle(), "Enter your email to get started.");

    for (const char* typed : {"", "a.b.c", " ab "}) {
        model.setEmail(typed);
        EXPECT_FALSE(model.canContinue()) << typed;
        model.sendCode();  // Return in the field does nothing either
    }
    model.setEmail("@");  // left to the server
    EXPECT_TRUE(model.canContinue());
    spinEvents(30ms);
    EXPECT_EQ(server.requestCount(), 0);

    int focus = 0;
    QObject::connect(&model, &SignInModel::focusRequested, [&] { ++focus; });
    model.setEmail(QStringLiteral(" \tA@b.c\u00A0 "));
    model.continueClicked();
    EXPECT_TRUE(model.working());
    EXPECT_FALSE(model.canContinue());
    model.sendCode();  // while in flight: nothing
    settle(model);

    const auto starts = sent("/api/v1/auth/email/start");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0], json::Json::parse(R"({"email":"A@b.c"})"));
    EXPECT_TRUE(model.codeStep());
    EXPECT_EQ(model.title(), "Check your email");
    EXPECT_EQ(model.subtitle(), "Enter the 6-digit code we sent to A@b.c.");
    EXPECT_EQ(model.code(), "");
    EXPECT_FALSE(model.canContinue());
    EXPECT_EQ(focus, 1);
}

TEST_F(SignInModelTest, TheCodeFieldKeepsSixNumbersAndSixStartOneCheck) {
    server.route("POST", "/api/v1/auth/email/verify", Reply::json(R"({"error":"that code has expired"})", 401));
    SignInModel model(account);
    toCodeStep(model);

    struct Case {
        QString typed;
        QString kept;
    };
    const Case partial[] = {
        {"12a3", "123"},
        {"", ""},
        {QStringLiteral("\u0661\u0662x"), QStringLiteral("\u0661\u0662")},  // numbers of other scripts count
        {"12345", "12345"},
    };
    for (const auto& c : partial) {
        model.codeChanged(c.typed);
        EXPECT_EQ(model.code(), c.kept) << c.typed.toStdString();
        EXPECT_FALSE(model.canContinue());
    }
    spinEvents(30ms);
    EXPECT_TRUE(sent("/api/v1/auth/email/verify").empty());

    for (const QString& pasted : {QStringLiteral("12a3 45 6"), QStringLiteral("1234567")}) {
        SCOPED_TRACE(pasted.toStdString());
        const auto before = sent("/api/v1/auth/email/verify").size();
        model.codeChanged(pasted);
        EXPECT_EQ(model.code().size(), 6);
        EXPECT_TRUE(model.working());
        model.verify();            // a second check while one is out: nothing
        model.continueClicked();
        settle(model);
        const auto checks = sent("/api/v1/auth/email/verify");
        ASSERT_EQ(checks.size(), before + 1);
        EXPECT_EQ(checks.back().at("code"), "123456");
        EXPECT_EQ(checks.back().at("email"), "a@b.c");

        // A refused code: its words, an empty field, still the code step for the same address.
        EXPECT_EQ(model.problem(), "That code has expired.");
        EXPECT_EQ(model.code(), "");
        EXPECT_TRUE(model.codeStep());
        EXPECT_EQ(model.subtitle(), "Enter the 6-digit code we sent to a@b.c.");
    }
}

TEST_F(SignInModelTest, TheCheckUsesTheAddressTheCodeWentTo) {
    server.route("POST", "/api/v1/auth/email/verify", Reply::json(kSignedIn));
    SignInModel model(account);
    toCodeStep(model);
    model.setEmail("someone@else.org");
    model.codeChanged("987654");
    settle(model);
    EXPECT_EQ(sent("/api/v1/auth/email/verify").back().at("email"), "a@b.c");
    EXPECT_TRUE(account.isSignedIn());
    EXPECT_FALSE(model.hasProblem());
    EXPECT_TRUE(model.codeStep());  // the presenter replaces the screen, not the model
}

TEST_F(SignInModelTest, FailuresAreShownUntilTheNextTry) {
    SignInModel model(account);
    config.apiBase = QStringLiteral(" ");
    model.setEmail("a@b.c");
    model.sendCode();
    settle(model);
    EXPECT_EQ(model.problem(), "Harmolade can't reach its server from this build.");
    EXPECT_FALSE(model.codeStep());
    model.setEmail("a@b.cd");
    EXPECT_TRUE(model.hasProblem());  // stays while typing

    config.apiBase = server.base() + "/api";
    model.sendCode();
    EXPECT_FALSE(model.hasProblem());  // cleared as the next try starts
    settle(model);
    ASSERT_TRUE(model.codeStep());

    // A new code that fails keeps the code step and its address.
    config.apiBase = FakeHttpServer::refusingUrl().toString();
    model.setEmail("changed@b.c");
    model.resendCode();
    settle(model);
    EXPECT_EQ(model.problem(), "Couldn't reach Harmolade. Check your connection and try again.");
    EXPECT_TRUE(model.codeStep());
    EXPECT_EQ(model.sentTo(), "a@b.cd");
    EXPECT_EQ(model.email(), "a@b.cd");  // the new code went to the address it was sent to before

    // An answer that cannot be read.
    config.apiBase = server.base() + "/api";
    server.route("POST", "/api/v1/auth/email/verify", Reply::json(R"({"token":"t"})"));
    model.codeChanged("111111");
    settle(model);
    EXPECT_EQ(model.problem(), "The server's answer couldn't be read.");

    model.useDifferentEmail();
    EXPECT_FALSE(model.codeStep());
    EXPECT_EQ(model.email(), "a@b.cd");
    EXPECT_FALSE(model.hasProblem());
    EXPECT_EQ(model.code(), "");
}

TEST_F(SignInModelTest, TheCornerButtonSkipsInTheGateAndClosesWhenPushed) {
    SignInModel gate(account);
    EXPECT_EQ(gate.cornerButtonTitle(), "Skip sign-in");
    int closed = 0;
    SignInModel pushed(account, [&] { ++closed; });
    EXPECT_EQ(pushed.cornerButtonTitle(), "Close");

    // Both work while a call is out.
    server.route("POST", "/api/v1/auth/email/start", Reply::json("{}").after(300ms));
    pushed.setEmail("a@b.c");
    pushed.sendCode();
    ASSERT_TRUE(pushed.working());
    pushed.close();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(account.skippedSignIn());

    gate.setEmail("a@b.c");
    gate.sendCode();
    gate.close();
    EXPECT_TRUE(account.skippedSignIn());
    EXPECT_EQ(analytics.events(), (std::vector<std::string>{"sign_in_skipped"}));
    settle(gate);
    settle(pushed);
}

TEST_F(SignInModelTest, ACallThatOutlivesTheScreenStillSignsIn) {
    server.route("POST", "/api/v1/auth/email/verify", Reply::json(kSignedIn).after(200ms));
    auto model = std::make_unique<SignInModel>(account);
    toCodeStep(*model);
    model->codeChanged("123456");
    ASSERT_TRUE(server.waitForRequests(2));
    model.reset();  // the screen goes away while the check is out
    ASSERT_TRUE(waitUntil([&] { return account.isSignedIn(); }));
    spinEvents(50ms);
    EXPECT_EQ(analytics.events(), (std::vector<std::string>{"signed_in"}));
}

}  // namespace
