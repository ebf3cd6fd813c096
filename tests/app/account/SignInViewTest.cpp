// The sign-in view loaded offscreen on a live model: no QML warnings, what it shows in each step, and
// that typing reaches the model.

#include <memory>

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/account/AccountStore.h"
#include "app/account/SignInModel.h"
#include "app/shell/Settings.h"
#include "shared/secrets/Keychain.h"
#include "tests/app/account/AccountTestSupport.h"
#include "tests/app/account/RecordingAnalytics.h"
#include "tests/support/TestEnvironment.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;
using Reply = FakeHttpServer::Reply;

namespace {

// Loads the real sign-in QML on a live SignInModel and checks it both ways: model state read back
// from items found by name, and key presses read back from the model. A message handler is
// installed for the length of each test and gathers Qt's warnings in this list, which both tests
// require to be empty at their end. The list is global because a Qt message handler is a plain
// function and can carry no state. show() has to run before item() and text(), which search the
// view it creates.
QStringList gMessages;

// Types the text into the window's focused item, one key at a time.
void type(QWindow* window, const char* text) {
    for (const char* c = text; *c; ++c) QTest::keyClick(window, *c);
}

// QML reports binding and type errors as warnings, so those are kept while debug and info output
// is dropped. Nothing is passed on to the earlier handler; the text appears only in the message of
// a failed check.
void collect(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg) gMessages << message;
}

class SignInViewTest : public ::testing::Test, public ServerScene {
protected:
    void SetUp() override {
        (void)Keychain::remove(Keychain::sessionToken);
        // The list outlives each fixture, so what an earlier test left behind must go first.
        gMessages.clear();
        previous_ = qInstallMessageHandler(collect);
        server.route("POST", "/api/v1/auth/email/start", Reply::json("{}"));
    }
    // The view goes while the collector is still installed, so what it prints on its way out lands
    // in the list, which the next SetUp() clears. The test's model is a local and is already gone
    // by now.
    void TearDown() override {
        view.reset();
        qInstallMessageHandler(previous_);
    }

    void show(SignInModel& model) {
        view = std::make_unique<QQuickView>();
        view->engine()->addImportPath(QStringLiteral("qrc:/"));
        // Set before setSource(), which creates the root object and its first bindings.
        view->setInitialProperties({{QStringLiteral("model"), QVariant::fromValue(static_cast<QObject*>(&model))}});
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(520, 640);
        view->setSource(QUrl(QStringLiteral("qrc:/Harmolade/Account/SignInView.qml")));
        ASSERT_EQ(view->status(), QQuickView::Ready);
        view->show();
        // An item has active focus only in an active window, and the tests check that focus and
        // type into it.
        view->requestActivate();
        spinEvents(50ms);
    }

    // Searches by objectName through all the root's descendants. The view keeps ownership, and
    // text() relies on the name being found.
    QQuickItem* item(const char* name) const {
        return view->rootObject()->findChild<QQuickItem*>(QString::fromLatin1(name));
    }
    QString text(const char* name) const { return item(name)->property("text").toString(); }

    // Declaration order matters: the settings need the folder, and the account needs the settings
    // and the analytics.
    TemporaryFolder folder;
    Settings settings{QString::fromStdString((folder / "Harmolade.conf").string())};
    RecordingAnalytics analytics{settings};
    AccountStore account{settings, analytics.analytics, network, config};
    std::unique_ptr<QQuickView> view;

private:
    QtMessageHandler previous_ = nullptr;
};

TEST_F(SignInViewTest, BothStepsShowTheModelAndTypingReachesIt) {
    SignInModel model(account);
    show(model);

    EXPECT_EQ(text("signInTitle"), "Welcome to Harmolade");
    EXPECT_EQ(text("signInSubtitle"), "Enter your email to get started.");
    EXPECT_EQ(item("signInField")->property("placeholderText").toString(), "you@example.com");
    EXPECT_TRUE(item("signInField")->hasActiveFocus());
    EXPECT_FALSE(item("signInProblem")->isVisible());
    EXPECT_FALSE(item("signInCodeActions")->isVisible());
    EXPECT_FALSE(item("signInContinue")->isEnabled());
    EXPECT_EQ(item("signInCornerButton")->property("text").toString(), "Skip sign-in");

    // No click comes first: the field must already have the focus, or these keys would go nowhere.
    type(view.get(), "a@b.c");
    EXPECT_EQ(model.email(), "a@b.c");
    EXPECT_TRUE(item("signInContinue")->isEnabled());
    // Return in the field does what the continue button does, so the code is requested without a
    // click.
    QTest::keyClick(view.get(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return model.codeStep(); }));
    spinEvents(30ms);

    EXPECT_EQ(text("signInTitle"), "Check your email");
    EXPECT_EQ(text("signInSubtitle"), "Enter the 6-digit code we sent to a@b.c.");
    EXPECT_EQ(text("signInField"), "");
    EXPECT_EQ(item("signInField")->property("placeholderText").toString(), "123456");
    EXPECT_TRUE(item("signInField")->hasActiveFocus());
    EXPECT_TRUE(item("signInCodeActions")->isVisible());

    // The model keeps "12" of "1a2", and the field must take that text back although the user
    // typed more. Two numbers are too few to start a check.
    type(view.get(), "1a2");
    EXPECT_EQ(model.code(), "12");
    EXPECT_EQ(text("signInField"), "12");  // the letter never stays in the field

    // One field serves both steps, so its text has to change from the code back to the address.
    model.useDifferentEmail();
    spinEvents(30ms);
    EXPECT_EQ(text("signInField"), "a@b.c");
    EXPECT_TRUE(gMessages.isEmpty()) << gMessages.join(u'\n').toStdString();
}

TEST_F(SignInViewTest, TheCornerButtonReadsCloseWhenPushed) {
    int closed = 0;
    SignInModel model(account, [&] { ++closed; });
    show(model);
    QQuickItem* corner = item("signInCornerButton");
    EXPECT_EQ(corner->property("text").toString(), "Close");
    // Invoked by name, so the result does not depend on where the button lies in the window.
    QMetaObject::invokeMethod(corner, "clicked");
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(gMessages.isEmpty()) << gMessages.join(u'\n').toStdString();
}

}  // namespace
