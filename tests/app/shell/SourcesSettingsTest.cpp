// The media-server settings screen as its model: texts, enable rules and every flow, against fake
// servers and a fake Plex sign-in service.

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "app/shell/SourceNameField.h"
#include "tests/app/shell/SourcesSettingsFixture.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;
using Reply = FakeHttpServer::Reply;

namespace {

// Drives the settings screen through its model, without loading the view, and checks the form, the
// store and the rows after each step. Connects and sign-ins are asynchronous: a test starts one,
// waits until working or signingIn turns false, and then reads the outcome. The fake servers get
// their replies before the call that will ask for them. Later tests cover what happens around a
// flow: cancelling it, losing its form while it runs, and renaming an account while the store
// changes.
QString rowData(SourcesSettings& screen, int row, int role) {
    return screen.accounts()->data(screen.accounts()->index(row), role).toString();
}

class SourcesSettingsTest : public SourcesSettingsFixture {
protected:
    // Keeps the store's order, so a test can check where an account stands as well as that it is
    // there.
    std::vector<QString> names() const {
        std::vector<QString> list;
        for (const SourceAccount& a : store.accounts()) list.push_back(a.name);
        return list;
    }
    // Waits for a connect or for the adding of a Plex server. The wait for a sign-in's approval is
    // followed through signingIn instead.
    bool settled() { return waitUntil([&] { return !form().working(); }); }
};

TEST_F(SourcesSettingsTest, TheListOfServers) {
    EXPECT_FALSE(screen->hasAccounts());
    EXPECT_EQ(screen->emptyText(), "No music servers yet.");
    EXPECT_EQ(screen->accounts()->rowCount(), 0);

    // Set up before the first add, so that the count of 3 below means one signal for each add.
    QSignalSpy changed(screen.get(), &SourcesSettings::accountsChanged);
    ASSERT_TRUE(store.add(sources.newAccount(SourceKind::jellyfin, "Attic", QUrl("http://127.0.0.1:8096"), QStringLiteral("alice"), {}), "t").ok());
    ASSERT_TRUE(store.add(sources.newAccount(SourceKind::plex, "Den", QUrl("https://10-0-0-5.ab12.plex.direct:32400"), {}, {}), "t").ok());
    ASSERT_TRUE(store.add(sources.newAccount(SourceKind::subsonic, "", QUrl("http://192.168.1.7:4533"), QStringLiteral("bob"), {}), "t").ok());
    EXPECT_EQ(changed.count(), 3);
    EXPECT_TRUE(screen->hasAccounts());
    ASSERT_EQ(screen->accounts()->rowCount(), 3);
    // The detail line joins kind, user and host, and leaves the user out when there is none. Den's
    // host 10-0-0-5.ab12.plex.direct is shown as the address held in its first label, 10.0.0.5.
    // The third account was added with an empty name, so its row gets one made from the host.
    const std::pair<const char*, const char*> rows[] = {
        {"Attic", "Jellyfin · alice · 127.0.0.1"},
        {"Den", "Plex · 10.0.0.5"},
        {"Music server on 192.168.1.7", "Navidrome / Subsonic · bob · 192.168.1.7"},
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rowData(*screen, i, SourceAccountRows::NameRole), rows[i].first);
        EXPECT_EQ(rowData(*screen, i, SourceAccountRows::DetailRole), rows[i].second);
    }

    // "Remove" removes at once, with the secret.
    const SourceAccount first = store.accounts().front();
    screen->remove(rowData(*screen, 0, SourceAccountRows::AccountIdRole));
    EXPECT_EQ(screen->accounts()->rowCount(), 2);
    // The account was copied before the removal, so it can still be used to ask for the secret.
    // The nullopt means that no entry is left, which differs from an entry holding an empty
    // string.
    EXPECT_EQ(store.secret(first), std::nullopt);
}

TEST_F(SourcesSettingsTest, EachKindHasItsOwnForm) {
    EXPECT_EQ(screen->kindNames(), (QStringList{"Plex", "Jellyfin", "Emby", "Navidrome / Subsonic"}));
    EXPECT_EQ(screen->kindIndex(), 0) << "Plex first";
    struct Case {
        int index;
        bool credentials;
        const char* placeholderEnd;
        QString caption;
    } cases[] = {
        {0, false, "32400", {}},
        {1, true, "8096", {}},
        {2, true, "8096", {}},
        {3, true, "4533", "Also Airsonic, Gonic, Nextcloud Music, Ampache and other Subsonic-compatible servers."},
    };
    for (const Case& c : cases) {
        screen->setKindIndex(c.index);
        EXPECT_EQ(form().asksForCredentials(), c.credentials) << c.index;
        EXPECT_TRUE(form().addressPlaceholder().endsWith(c.placeholderEnd)) << form().addressPlaceholder().toStdString();
        EXPECT_EQ(screen->kindCaption(), c.caption) << c.index;
        EXPECT_EQ(form().isPlex(), c.index == 0);
    }
    screen->setKindIndex(0);
    EXPECT_EQ(form().addressPlaceholder(), "Or a server on this network, e.g. 192.168.1.10:32400");
    EXPECT_EQ(form().signInTitle(), "Sign in with Plex…");

    // "Connect": an address, and a user name for every kind but Plex; blanks count; no password needed.
    struct Rule {
        int kind;
        const char* address;
        const char* username;
        bool enabled;
    } rules[] = {
        {0, "", "", false}, {0, "nas", "", true}, {0, " ", "", true},
        {1, "nas", "", false}, {1, "", "zoe", false}, {1, "nas", "zoe", true}, {1, "nas", " ", true},
        {2, "nas", "zoe", true}, {3, "nas", "", false}, {3, "nas", "zoe", true},
    };
    // Both fields are set for each rule, so that a value typed for the rule before cannot decide
    // the outcome.
    for (const Rule& r : rules) {
        screen->setKindIndex(r.kind);
        form().setAddress(r.address);
        form().setUsername(r.username);
        EXPECT_EQ(form().canConnect(), r.enabled) << r.kind << " '" << r.address << "' '" << r.username << "'";
    }

    // Another kind is a fresh form: nothing typed, no message.
    screen->setKindIndex(1);
    form().setAddress(FakeHttpServer::refusingUrl().toString());
    form().setUsername("zoe");
    form().setPassword("pw");
    form().connect();
    ASSERT_TRUE(settled());
    // Without a message here, the empty message after the switch would prove nothing.
    EXPECT_FALSE(form().message().isEmpty());
    // Going away and back ends on the same kind that was filled in, which shows that typed values
    // are not kept for each kind either.
    screen->setKindIndex(3);
    screen->setKindIndex(1);
    EXPECT_TRUE(form().address().isEmpty());
    EXPECT_TRUE(form().username().isEmpty());
    EXPECT_TRUE(form().password().isEmpty());
    EXPECT_TRUE(form().message().isEmpty());
}

TEST_F(SourcesSettingsTest, ConnectingAServerOfEachKind) {
    FakeHttpServer jellyfin, subsonic, plex;
    // Jellyfin is asked twice: the sign-in gives the token that is stored as the secret, and the
    // public info gives the name of the account.
    jellyfin.route("POST", "/Users/AuthenticateByName", Reply::json(R"({"AccessToken":"jf-token","User":{"Id":"u1"}})"));
    jellyfin.route("GET", "/System/Info/Public", Reply::json(R"({"ServerName":"Attic"})"));
    subsonic.route("GET", "/rest/ping.view", Reply::json(R"({"subsonic-response":{"status":"ok","type":"navidrome"}})"));
    answerAsPlex(plex, "Den");

    struct Case {
        int kind;
        FakeHttpServer* server;
        const char* name;
        // What the store must hold after the connect: the token that Jellyfin returned, the typed
        // password itself for Subsonic, and an empty string for Plex, which is connected here by
        // its address alone.
        const char* secret;
    } cases[] = {
        {1, &jellyfin, "Attic", "jf-token"},
        {3, &subsonic, "Navidrome on 127.0.0.1", "typed password"},
        {0, &plex, "Den", ""},
    };
    for (const Case& c : cases) {
        screen->setKindIndex(c.kind);
        form().setAddress(c.server->base());
        if (form().asksForCredentials()) {
            form().setUsername("zoe");
            form().setPassword("typed password");
        }
        QSignalSpy working(&form(), &ConnectSourceForm::workingChanged);
        form().connect();
        EXPECT_TRUE(form().working());
        EXPECT_FALSE(form().canConnect()) << "no second connect while one runs";
        ASSERT_TRUE(settled());
        // One change to true when the connect starts and one back to false when it ends.
        EXPECT_EQ(working.count(), 2);
        EXPECT_TRUE(form().message().isEmpty()) << form().message().toStdString();
        // This has to stop the test, because back() on an empty list is undefined.
        ASSERT_FALSE(store.accounts().empty());
        const SourceAccount& added = store.accounts().back();
        EXPECT_EQ(added.name, c.name);
        EXPECT_EQ(store.secret(added), c.secret);
        EXPECT_TRUE(form().address().isEmpty());
        EXPECT_TRUE(form().username().isEmpty());
        EXPECT_TRUE(form().password().isEmpty());
    }
    EXPECT_EQ(names(), (std::vector<QString>{"Attic", "Navidrome on 127.0.0.1", "Den"}));

    // Connecting the same server and user again leaves one row, at the end.
    screen->setKindIndex(1);
    form().setAddress(jellyfin.base());
    form().setUsername("zoe");
    form().connect();
    ASSERT_TRUE(settled());
    EXPECT_EQ(names(), (std::vector<QString>{"Navidrome on 127.0.0.1", "Den", "Attic"}));
}

TEST_F(SourcesSettingsTest, AFailedConnectKeepsWhatWasTyped) {
    FakeHttpServer jellyfin;
    jellyfin.enqueue(Reply::text("no", 401));
    screen->setKindIndex(1);
    form().setAddress(jellyfin.base());
    form().setUsername("zoe");
    form().setPassword("wrong-password-7");
    form().connect();
    ASSERT_TRUE(settled());
    EXPECT_EQ(form().message(), "The server didn't accept that username and password.");
    EXPECT_EQ(form().address(), jellyfin.base());
    EXPECT_EQ(form().password(), "wrong-password-7");
    EXPECT_TRUE(form().canConnect());
    EXPECT_FALSE(screen->hasAccounts());

    // A secret the computer cannot keep: nothing is listed.
    jellyfin.enqueue(Reply::json(R"({"AccessToken":"t","User":{"Id":"u"}})"));
    // The order of the queue matters: the sign-in is answered first, the server's name second.
    jellyfin.enqueue(Reply::json(R"({"ServerName":"Attic"})"));
    // The server now answers both requests well, so the failing write of the secret is what stops
    // the add.
    secrets->failWrites(true);
    // The form still holds the address, user name and password of the refused try, so nothing is
    // typed again.
    form().connect();
    EXPECT_TRUE(form().message().isEmpty()) << "a new connect clears the message";
    ASSERT_TRUE(settled());
    EXPECT_EQ(form().message(), "Couldn't store the server's sign-in on this computer.");
    EXPECT_FALSE(screen->hasAccounts());
    EXPECT_EQ(form().username(), "zoe");

    screen->setKindIndex(0);
    // Plex needs no user name, so the address with a space in it is all that this connect depends
    // on.
    form().setAddress("a b");
    form().connect();
    ASSERT_TRUE(settled());
    EXPECT_EQ(form().message(), "That doesn't look like a server address.");
}

TEST_F(SourcesSettingsTest, PlexSignInWithOneServerAddsItAtOnce) {
    FakeHttpServer den;
    // The server's own name for itself must lose to the one in the account's resource list, which
    // is "Den".
    answerAsPlex(den, "ignored");
    serveSignIn("[" + resource("Den", den.base(), "den-token") + "]");

    QSignalSpy signing(&form(), &ConnectSourceForm::signingInChanged);
    form().signInWithPlex();
    EXPECT_TRUE(form().signingIn());
    EXPECT_EQ(form().signInTitle(), "Waiting for Plex…");
    ASSERT_TRUE(waitUntil([&] { return !form().signingIn(); }));
    EXPECT_EQ(signing.count(), 2);
    // The approved sign-in goes on to add the one server it found, and the store is read only
    // after that add has ended too.
    ASSERT_TRUE(settled());

    ASSERT_EQ(opener.opened.size(), 1);
    // The query stands behind the "#" and is compared fully encoded, so context[device][product]
    // appears with %5B and %5D. DEVICE-1 is the ID that the fixture wrote to the settings, and
    // WXYZ is the code from the PIN reply.
    EXPECT_EQ(opener.opened[0].toString(QUrl::FullyEncoded),
              "https://app.example/auth#?clientID=DEVICE-1&code=WXYZ&context%5Bdevice%5D%5Bproduct%5D=Harmolade");
    ASSERT_EQ(store.accountCount(), 1);
    EXPECT_EQ(store.accounts()[0].name, "Den");
    EXPECT_EQ(store.accounts()[0].baseURL, den.url());
    // The stored secret is the server's own access token from the resource list, not the
    // "account-token" that the approved PIN gave.
    EXPECT_EQ(store.secret(store.accounts()[0]), "den-token");
    EXPECT_TRUE(form().serverButtons().isEmpty());
    EXPECT_TRUE(form().message().isEmpty());
    EXPECT_EQ(form().signInTitle(), "Sign in with Plex…");
}

TEST_F(SourcesSettingsTest, PlexSignInWithSeveralServersWaitsForAChoice) {
    FakeHttpServer attic, den;
    answerAsPlex(attic, "ignored");
    // Two of the three resources below point at this server, so choosing index 1 meets the 500,
    // while index 0 goes to the one that answers.
    den.route("GET", "/", Reply::text("down", 500));
    serveSignIn("[" + resource("Attic", attic.base(), "attic-token") + "," + resource("", den.base(), "den-token") + "," +
                resource("0123456789abcdef01", den.base(), "x") + "]");
    form().signInWithPlex();
    ASSERT_TRUE(waitUntil([&] { return !form().signingIn(); }));
    // The buttons keep the order of the resources. A resource without a name is offered as plain
    // "Plex", and the long run of hex digits is not shown as a name but replaced by kind and host.
    EXPECT_EQ(form().serverButtons(), (QStringList{"Add Attic", "Add Plex", "Add Plex on 127.0.0.1"}));
    EXPECT_EQ(store.accountCount(), 0) << "nothing is added before a choice";

    // A server that does not answer: its message, and the list stays for another choice.
    form().addPlexServer(1);
    EXPECT_TRUE(form().working());
    ASSERT_TRUE(settled());
    EXPECT_EQ(form().message(), "Couldn't reach Plex. Check the address, and that this device can reach it.");
    EXPECT_EQ(form().serverButtons().size(), 3);

    form().addPlexServer(0);
    ASSERT_TRUE(settled());
    ASSERT_EQ(store.accountCount(), 1);
    EXPECT_EQ(store.accounts()[0].name, "Attic");
    EXPECT_EQ(store.secret(store.accounts()[0]), "attic-token");
    EXPECT_TRUE(form().serverButtons().isEmpty());
    EXPECT_FALSE(form().message().isEmpty()) << "an add neither clears nor sets the message when it works";
}

TEST_F(SourcesSettingsTest, PlexSignInNoticesAndFailures) {
    serveSignIn("[]");
    form().signInWithPlex();
    ASSERT_TRUE(waitUntil([&] { return !form().signingIn(); }));
    EXPECT_EQ(form().message(), "Your Plex account doesn't have a server yet.");
    EXPECT_EQ(store.accountCount(), 0);

    // The new handler answers every path alike, so the request for a PIN already gets the 503.
    plexService.setHandler([](const FakeHttpServer::Request&) { return Reply::text("down", 503); });
    form().signInWithPlex();
    EXPECT_TRUE(form().message().isEmpty()) << "a new sign-in clears the message";
    ASSERT_TRUE(waitUntil([&] { return !form().signingIn(); }));
    EXPECT_EQ(form().message(), "The server returned an error (HTTP 503).");
}

// With a minute between checks, a sign-in whose first check finds no approval stays in its pause,
// and a cancel can be aimed at that pause. At the fixture's usual 20 ms the second check would
// approve the PIN before the test could act.
class SlowPinTest : public SourcesSettingsFixture {
protected:
    SlowPinTest() : SourcesSettingsFixture(60s) {}
};

TEST_F(SlowPinTest, CancelReadiesTheButtonAtOnceAndSaysNothing) {
    serveSignIn("[]");
    form().signInWithPlex();
    ASSERT_TRUE(plexService.waitForRequests(2)) << "the PIN and its first check";
    spinEvents(100ms);  // the wait is in its pause of a minute
    form().cancelPlexSignIn();
    EXPECT_FALSE(form().signingIn()) << "at once";
    EXPECT_EQ(form().signInTitle(), "Sign in with Plex…");
    // Gives a late message or a further check of the PIN time to show up before the next two lines
    // look for them.
    spinEvents(200ms);
    EXPECT_TRUE(form().message().isEmpty());
    EXPECT_EQ(plexService.requestCount(), 2) << "the wait ended";

    // A sign-in started while a cancelled one is still ending keeps its own state.
    plexService.setHandler([](const FakeHttpServer::Request&) { return Reply::silence(); });
    form().signInWithPlex();
    // This time the cancel is to hit a request in flight, as the service stays silent. The count
    // runs on from the two requests above, so the third is this sign-in's request for a PIN.
    ASSERT_TRUE(plexService.waitForRequests(3));
    form().cancelPlexSignIn();
    form().signInWithPlex();
    EXPECT_TRUE(form().signingIn());
    // Lets the cancelled sign-in finish while the second still waits for its reply. If both shared
    // one state, that ending would turn signingIn false here.
    spinEvents(200ms);
    EXPECT_TRUE(form().signingIn()) << "the first one's end left the second alone";
    EXPECT_TRUE(form().message().isEmpty());
    // Leaves no sign-in waiting when the fixture is torn down.
    form().cancelPlexSignIn();
}

TEST_F(SourcesSettingsTest, ASignInRunsOnAfterTheFormIsGone) {
    FakeHttpServer den;
    answerAsPlex(den, "ignored");
    serveSignIn("[" + resource("Den", den.base(), "den-token") + "]");
    form().signInWithPlex();
    // A QPointer becomes null when its object is destroyed, so the test can watch the form go
    // without keeping it alive.
    QPointer<ConnectSourceForm> first(&form());
    screen->setKindIndex(2);  // another kind: the Plex form goes
    // Waited for and not checked right after the switch, because the old form may be deleted
    // later, from the event loop.
    ASSERT_TRUE(waitUntil([&] { return first.isNull(); }));
    ASSERT_TRUE(waitUntil([&] { return store.accountCount() == 1; }));
    EXPECT_EQ(store.accounts()[0].name, "Den");

    // Closing the window: the same.
    store.remove(store.accounts()[0]);
    screen->setKindIndex(0);
    // The service's count of PIN checks carries on from the first sign-in. It stands at 2, so the
    // first check of this one makes it 3 and is approved at once.
    form().signInWithPlex();
    screen->windowClosed();
    EXPECT_EQ(screen->kindIndex(), 0);
    EXPECT_FALSE(form().signingIn()) << "the next opening shows a fresh form";
    ASSERT_TRUE(waitUntil([&] { return store.accountCount() == 1; }));

    // A connect whose form went away still adds its server.
    FakeHttpServer plex;
    answerAsPlex(plex, "Loft");
    form().setAddress(plex.base());
    form().connect();
    // No events are processed between the connect and the close, so the form goes before the
    // server's reply can be handled.
    screen->windowClosed();
    ASSERT_TRUE(waitUntil([&] { return store.accountCount() == 2; }));
}

TEST_F(SourcesSettingsTest, TheNameField) {
    ASSERT_TRUE(store.add(sources.newAccount(SourceKind::jellyfin, "Attic", QUrl("http://192.168.1.20:8096"), QStringLiteral("zoe"), {}), "t").ok());
    const QString id = QString::fromStdString(store.accounts()[0].id.toString());
    SourceNameField field;
    field.setSettings(screen.get());
    field.setAccountId(id);
    EXPECT_EQ(field.text(), "Attic");
    EXPECT_EQ(field.toolTip(), "Click to rename");

    QSignalSpy changes(&store, &SourceStore::accountsChanged);
    // Nothing was typed, so the text still equals the stored name.
    field.commit();
    EXPECT_EQ(changes.count(), 0) << "an unchanged name calls nothing";

    // Blanks around a name are cut off, so "  Den  " is stored as "Den". A name of blanks alone
    // comes out empty and falls back to one made from the kind and the host.
    const std::pair<const char*, const char*> commits[] = {{"  Den  ", "Den"}, {"   ", "Jellyfin on 192.168.1.20"}};
    for (const auto& [typed, shown] : commits) {
        field.setFocused(true);
        field.setText(typed);
        field.commit();  // Return
        // After a commit the field takes over the name as stored, even though it still has the
        // focus.
        EXPECT_EQ(field.text(), shown);
        EXPECT_EQ(store.accounts()[0].name, shown);
    }

    // While the user edits, a change in the store leaves the edit alone; leaving the field commits it.
    field.setText("Loft");
    // The focus set in the loop above was never taken away, and it is what holds the store's new
    // name back from the field.
    store.rename(store.accounts()[0], "Elsewhere");
    EXPECT_EQ(field.text(), "Loft");
    // The edit wins over the change made in the meantime: "Loft" replaces "Elsewhere" in the
    // store.
    field.setFocused(false);
    EXPECT_EQ(store.accounts()[0].name, "Loft");
    store.rename(store.accounts()[0], "Cellar");
    EXPECT_EQ(field.text(), "Cellar") << "without focus, the field follows the store";

    // An account removed meanwhile: the text stays as typed.
    field.setFocused(true);
    field.setText("Gone");
    store.remove(store.accounts()[0]);
    // No account has this ID any more, so there is nothing to rename and no stored name to go back
    // to.
    field.commit();
    EXPECT_EQ(field.text(), "Gone");
}

}  // namespace
