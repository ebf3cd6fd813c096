// The account sheet: its state against a fake server (which page, sign-in from the sheet, sign-out,
// deletion and its failure, the music-library switch) and its view loaded offscreen on that state.

#include <functional>
#include <memory>
#include <optional>

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/account/AccountSheet.h"
#include "app/account/ListeningTaste.h"
#include "app/account/SignInModel.h"
#include "tests/app/account/ServerTestScene.h"
#include "tests/support/CollectedWarnings.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;
using Reply = FakeHttpServer::Reply;

namespace {

// The answer to a code check for an account that existed before: a token, the account and
// "created" as false.
const QByteArray kVerified = QByteArray(R"({"token":"new-token","account":{"id":")") + kAccountID +
                             R"(","email":"mara.vell@example.org"},"created":false})";

class AccountSheetTest : public ServerTestScene {
protected:
    AccountSheetTest() {
        // The refresh after a sign-in gets a server failure, which leaves the account as it was,
        // so the tests need no profile answer.
        server.route("GET", "/api/v1/me", Reply::json("{}", 500));
        server.route("PUT", "/api/v1/listening", Reply::empty(204));
        server.route("DELETE", "/api/v1/listening", Reply::empty(204));
    }

    // A store that exists already is kept, so a test that signs in first gets a sheet on that
    // account. The sheet is built on the listening object, which therefore has to be made first.
    AccountSheet& makeSheet() {
        if (!store) makeStore();
        listening = std::make_unique<ListeningTaste>(settings, *store, analytics, music, clock);
        sheet = std::make_unique<AccountSheet>(*store, *listening, settings);
        // The sheet only asks to be closed. Counting the requests lets a test tell apart none, one
        // and a repeated one.
        QObject::connect(sheet.get(), &AccountSheet::dismissRequested, sheet.get(), [this] { ++dismissed; });
        return *sheet;
    }

    // Declared before the sheet, so it is destroyed after the sheet that uses it.
    std::unique_ptr<ListeningTaste> listening;
    std::unique_ptr<AccountSheet> sheet;
    int dismissed = 0;
};

TEST_F(AccountSheetTest, ThePageFollowsTheAccountAndSigningInFromTheSheetKeepsItOpen) {
    AccountSheet& state = makeSheet();
    EXPECT_FALSE(state.signedIn());
    EXPECT_EQ(state.pageTitle(), "Profile");
    EXPECT_EQ(state.signInFooter(), "An account is optional.");
    EXPECT_TRUE(state.listeningFooterShown());
    EXPECT_EQ(state.listeningTitle(), "Suggest songs from my music library");

    // The code is checked through the store and not through the sign-in screen, so the sheet has
    // to notice the new account by itself and announce it.
    int pageChanges = 0;
    QObject::connect(&state, &AccountSheet::accountChanged, &state, [&] { ++pageChanges; });
    server.route("POST", "/api/v1/auth/email/verify", Reply::json(kVerified));
    auto* signIn = qobject_cast<SignInModel*>(state.makeSignIn());
    ASSERT_NE(signIn, nullptr);
    EXPECT_EQ(signIn->cornerButtonTitle(), "Close");
    (void)await(store->verifyEmailCode("mara.vell@example.org", "123456"));
    EXPECT_TRUE(state.signedIn());
    EXPECT_GE(pageChanges, 1);
    EXPECT_EQ(state.pageTitle(), "Account");
    EXPECT_EQ(state.signedInAsHeader(), "Signed in as");
    EXPECT_EQ(state.email(), "mara.vell@example.org");
    EXPECT_FALSE(state.listeningFooterShown());
    // Signing in changes the page but must not ask for the sheet to be closed.
    EXPECT_EQ(dismissed, 0);

    // The pushed screen's corner button closes the whole sheet.
    signIn->close();
    EXPECT_EQ(dismissed, 1);
}

TEST_F(AccountSheetTest, SigningOutClosesTheSheet) {
    signIn();
    AccountSheet& state = makeSheet();
    state.signOut();
    // The sign-out finishes on the event loop, after the call has returned, so the test waits for
    // the request to close before it looks at the state.
    ASSERT_TRUE(waitUntil([&] { return dismissed == 1; }));
    EXPECT_FALSE(state.signedIn());
    EXPECT_EQ(state.pageTitle(), "Profile");
}

TEST_F(AccountSheetTest, AFailedDeletionShowsWhyAndOKClearsIt) {
    // The short limit turns the server's silence into a failure while the test is still waiting.
    // Signing in sends no request here, as the count of 0 below shows, so the queued silence is
    // left for the deletion.
    timeouts.request = 300ms;
    server.enqueue(Reply::silence());
    signIn();
    AccountSheet& state = makeSheet();

    state.askToDelete();
    EXPECT_TRUE(state.confirmingDelete());
    state.setConfirmingDelete(false);  // the question's own cancel
    EXPECT_EQ(server.requestCount(), 0);

    state.askToDelete();
    state.deleteAccount();
    // The question closes as soon as the deletion starts; the failure comes later, once the
    // request has timed out.
    EXPECT_FALSE(state.confirmingDelete());
    ASSERT_TRUE(waitUntil([&] { return state.hasProblem(); }));
    EXPECT_EQ(state.deleteFailedTitle(), "Couldn't delete the account");
    EXPECT_EQ(state.problem(), "Couldn't reach Harmolade. Check your connection and try again.");
    // After a failure the sheet stays open with the user still signed in, so the deletion can be
    // tried again.
    EXPECT_EQ(dismissed, 0);
    EXPECT_TRUE(state.signedIn());
    state.clearProblem();
    EXPECT_FALSE(state.hasProblem());
    EXPECT_EQ(state.pageTitle(), "Account");

    // A refusal in the server's words; an answer for a sheet already closed is not shown.
    server.enqueue(Reply::json(R"({"error":"not now"})", 409));
    // One refusal for each of the next two deletions: the first is shown, the second arrives after
    // the sheet has closed.
    server.enqueue(Reply::json(R"({"error":"not now"})", 409));
    state.deleteAccount();
    ASSERT_TRUE(waitUntil([&] { return state.hasProblem(); }));
    // The server's "not now" is shown as a sentence, with a capital letter and a full stop.
    EXPECT_EQ(state.problem(), "Not now.");
    // Opening the sheet again drops a problem left from the last time.
    state.opened();
    EXPECT_FALSE(state.hasProblem());
    state.deleteAccount();
    state.closed();
    // The third request follows the silent one and the first refusal. That nothing is shown cannot
    // be waited for, so the events run for a while to let the late answer arrive.
    ASSERT_TRUE(server.waitForRequests(3));
    spinEvents(300ms);
    EXPECT_FALSE(state.hasProblem());

    // A deletion that succeeds closes the sheet.
    state.opened();
    server.enqueue(Reply::empty(204));
    state.deleteAccount();
    ASSERT_TRUE(waitUntil([&] { return dismissed == 1; }));
    EXPECT_FALSE(state.signedIn());
}

TEST_F(AccountSheetTest, TheMusicLibrarySwitch) {
    AccountSheet& state = makeSheet();
    std::vector<std::pair<bool, bool>> seen;  // (asking, linked) at each change of either
    auto note = [&] { seen.emplace_back(state.asking(), state.linked()); };
    QObject::connect(&state, &AccountSheet::askingChanged, &state, note);
    QObject::connect(&state, &AccountSheet::linkedChanged, &state, note);

    // First round: access to the music library is refused, so the switch has to end up off.
    music->set(false);
    state.setLinked(true);
    EXPECT_TRUE(state.asking());
    state.setLinked(true);  // a second link cannot start while one is asked
    ASSERT_TRUE(waitUntil([&] { return !state.asking(); }));
    EXPECT_FALSE(state.linked());
    // Still 1 after two calls, so the second one did not put the question again.
    EXPECT_EQ(music->readableAsked(), 1);
    // One change when the asking starts and one when it ends; linked stays false throughout.
    EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{true, false}, {false, false}}));

    // Granted while signed out: on, and the footer still says suggestions start at sign-in.
    seen.clear();
    music->set(true);
    state.setLinked(true);
    ASSERT_TRUE(waitUntil([&] { return !state.asking(); }));
    // The link turns on before the asking ends, so a view never sees the question over with a
    // granted switch still off.
    EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{true, false}, {true, true}, {false, true}}));
    EXPECT_TRUE(state.listeningFooterShown());

    seen.clear();
    state.setLinked(false);
    // Switching off needs no question: there is a single change, and asking stays false.
    EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{false, false}}));
}

// The view on a live state, offscreen.
class AccountViewTest : public AccountSheetTest {
protected:
    // Collecting starts before the view is made, so warnings from loading it count too.
    void SetUp() override { warnings.emplace(); }
    void TearDown() override {
        // The view goes first, while the sheet serving as its model still exists and warnings are
        // still collected, so those from its destruction count as well. The messages are copied
        // out before the collector is released.
        view.reset();
        const QStringList said = warnings->messages();
        warnings.reset();
        EXPECT_TRUE(said.isEmpty()) << said.join(u'\n').toStdString();
    }

    // Call makeSheet() first: the view takes its model from the sheet. A failed assertion in here
    // leaves this method, not the test that called it.
    void show() {
        view = std::make_unique<QQuickView>();
        view->engine()->addImportPath(QStringLiteral("qrc:/"));
        // These have to be set before the source, because setSource creates the root object, whose
        // bindings already read the model.
        view->setInitialProperties({{QStringLiteral("model"), QVariant::fromValue(static_cast<QObject*>(sheet.get()))}});
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(520, 680);
        view->setSource(QUrl(QStringLiteral("qrc:/Harmolade/Account/AccountView.qml")));
        ASSERT_EQ(view->status(), QQuickView::Ready);
        view->show();
        spinEvents(100ms);
    }

    // The first visible item in the scene (popups included) that matches.
    QQuickItem* find(const std::function<bool(QQuickItem*)>& matches) const {
        // Searches depth first. An invisible item ends its branch, so whatever lies on a hidden
        // page counts as absent; the tests rely on this to tell which page is showing.
        std::function<QQuickItem*(QQuickItem*)> search = [&](QQuickItem* item) -> QQuickItem* {
            if (!item->isVisible()) return nullptr;
            if (matches(item)) return item;
            for (QQuickItem* child : item->childItems())
                if (QQuickItem* found = search(child)) return found;
            return nullptr;
        };
        return search(view->contentItem());
    }
    QQuickItem* named(const QString& name) const {
        return find([&](QQuickItem* item) { return item->objectName() == name; });
    }
    // The text must match exactly. An item without a "text" property compares as an empty string.
    QQuickItem* showing(const QString& text) const {
        return find([&](QQuickItem* item) { return item->property("text").toString() == text; });
    }
    // Raises the button's signal directly, without a mouse event, so this does not show whether
    // the button is enabled or covered. The pause lets the page change.
    void click(QQuickItem* button) {
        ASSERT_NE(button, nullptr);
        QMetaObject::invokeMethod(button, "clicked");
        spinEvents(100ms);
    }
    // A popup is an object but not an item, so the item search cannot return it. This goes through
    // the object tree and finds it closed as well, which lets a test read its "visible" property.
    QObject* popup(const char* name) const {
        return view->rootObject()->findChild<QObject*>(QString::fromLatin1(name));
    }

    std::unique_ptr<QQuickView> view;

private:
    std::optional<CollectedWarnings> warnings;
};

TEST_F(AccountViewTest, TheProfilePageAndSigningInOnThePushedScreen) {
    makeSheet();
    show();
    EXPECT_NE(named("profilePage"), nullptr);
    EXPECT_EQ(named("accountPage"), nullptr);
    EXPECT_NE(showing("Profile"), nullptr);
    EXPECT_NE(showing("An account is optional."), nullptr);
    EXPECT_NE(showing("Suggestions start once you sign in."), nullptr);
    EXPECT_NE(showing("You play"), nullptr);
    EXPECT_NE(showing("Acknowledgements"), nullptr);
    EXPECT_NE(named("accountDone"), nullptr);

    click(named("signInRow"));
    EXPECT_NE(named("signInField"), nullptr);
    // On the pushed screen the way back takes the place of the button that closes the sheet.
    EXPECT_NE(named("accountBack"), nullptr);
    EXPECT_EQ(named("accountDone"), nullptr);

    server.route("POST", "/api/v1/auth/email/verify", Reply::json(kVerified));
    (void)await(store->verifyEmailCode("mara.vell@example.org", "123456"));
    // The change of page runs on the event loop, so the old page is still there right after the
    // sign-in.
    spinEvents(100ms);
    EXPECT_EQ(named("signInField"), nullptr);  // gone with the old page
    EXPECT_NE(named("accountPage"), nullptr);
    EXPECT_NE(showing("Signed in as"), nullptr);
    EXPECT_NE(showing("mara.vell@example.org"), nullptr);
    EXPECT_EQ(showing("Suggestions start once you sign in."), nullptr);
    EXPECT_NE(named("accountDone"), nullptr);

    click(named("acknowledgementsRow"));
    EXPECT_NE(named("acknowledgements"), nullptr);
    // One bar: the list's own, whose way back leaves for the account page.
    EXPECT_EQ(named("accountBack"), nullptr);
    click(named("back"));
    EXPECT_NE(named("accountPage"), nullptr);
    click(named("accountDone"));
    EXPECT_EQ(dismissed, 1);
}

TEST_F(AccountViewTest, TheDeletionQuestionAndItsFailure) {
    timeouts.request = 300ms;
    server.route("DELETE", "/api/v1/account", Reply::silence());
    signIn();
    makeSheet();
    show();
    EXPECT_NE(showing("Account"), nullptr);
    EXPECT_NE(named("accountDone"), nullptr);
    EXPECT_EQ(named("accountBack"), nullptr);
    click(named("deleteRow"));
    ASSERT_TRUE(popup("deleteQuestion")->property("visible").toBool());
    EXPECT_NE(showing("Delete your account?"), nullptr);
    click(named("deleteConfirm"));
    EXPECT_FALSE(popup("deleteQuestion")->property("visible").toBool());
    // Confirming has to close the question both in the view and in the state behind it.
    EXPECT_FALSE(sheet->confirmingDelete());

    ASSERT_TRUE(waitUntil([&] { return popup("problemAlert")->property("visible").toBool(); }));
    EXPECT_NE(showing("Couldn't delete the account"), nullptr);
    EXPECT_NE(showing("Couldn't reach Harmolade. Check your connection and try again."), nullptr);
    click(named("problemOK"));
    // The alert may take a moment to go away, so its closing is waited for and not read at once.
    ASSERT_TRUE(waitUntil([&] { return !popup("problemAlert")->property("visible").toBool(); }));
    EXPECT_FALSE(sheet->hasProblem());
    EXPECT_NE(named("accountPage"), nullptr);
}

TEST_F(AccountViewTest, TheSwitchStaysOffWhenAccessIsRefused) {
    makeSheet();
    show();
    QQuickItem* toggle = named("listeningSwitch");
    ASSERT_NE(toggle, nullptr);
    music->set(false);
    // Setting the property and raising the signal by hand stand in for a tap, which would do both.
    toggle->setProperty("checked", true);
    QMetaObject::invokeMethod(toggle, "toggled");
    // Both conditions are needed: asking is also false before the question has started, so that
    // alone could end the wait too early.
    ASSERT_TRUE(waitUntil([&] { return music->readableAsked() == 1 && !sheet->asking(); }));
    spinEvents(50ms);
    // The test itself switched the control on, so it is off here only if the view put it back to
    // the state's value.
    EXPECT_FALSE(toggle->property("checked").toBool());
    EXPECT_TRUE(toggle->isEnabled());

    music->set(true);
    toggle->setProperty("checked", true);
    QMetaObject::invokeMethod(toggle, "toggled");
    ASSERT_TRUE(waitUntil([&] { return !sheet->asking() && sheet->linked(); }));
    spinEvents(50ms);
    EXPECT_TRUE(toggle->property("checked").toBool());
    toggle->setProperty("checked", false);
    QMetaObject::invokeMethod(toggle, "toggled");
    spinEvents(50ms);
    EXPECT_FALSE(sheet->linked());
    EXPECT_FALSE(toggle->property("checked").toBool());
}

}  // namespace
