// The sharing section: its state follows sign-in and the stored answer, switching it writes the answer
// and reports it, and the view (alone and on the account sheet) loads offscreen without warnings.

#include <functional>
#include <memory>

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/account/AccountSheet.h"
#include "app/account/ListeningTaste.h"
#include "app/sync/EditSharingSettings.h"
#include "app/sync/SharedEditsSettings.h"
#include "tests/app/account/RecordingAnalytics.h"
#include "tests/app/account/ServerTestScene.h"
#include "tests/support/CollectedWarnings.h"
#include "tests/support/QmlTestWindows.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;
using Reply = FakeHttpServer::Reply;

namespace {

class SharedEditsSectionTest : public ServerTestScene {
protected:
    SharedEditsSectionTest() {
        // Sign-out has to succeed because two tests wait for it. The account request fails with
        // 500, so the section is tested without any profile from the server.
        server.route("POST", "/api/v1/auth/sign-out", Reply::empty(204));
        server.route("GET", "/api/v1/me", Reply::json("{}", 500));
    }

    SharedEditsSettings& makeModel() {
        // Uses the store that exists, or makes one from the current state, so a test that wants to
        // be signed in calls signIn() first. Each call replaces the model, and references to the
        // earlier one end there.
        if (!store) makeStore();
        model = std::make_unique<SharedEditsSettings>(settings, *store, recorded.analytics);
        return *model;
    }

    // Declared before the model, which reports through it and so has to be destroyed first.
    RecordingAnalytics recorded{settings};
    std::unique_ptr<SharedEditsSettings> model;
};

TEST_F(SharedEditsSectionTest, ShownOnlyWhileSignedIn) {
    EXPECT_FALSE(makeModel().shown());

    // The model goes before the store it was built on. Dropping the store as well keeps the
    // signed-out one from being reused after signing in.
    model.reset();
    store.reset();
    signIn();
    SharedEditsSettings& state = makeModel();
    EXPECT_TRUE(state.shown());
    EXPECT_EQ(state.label(), "Accept edits from other Harmolade users");
    EXPECT_EQ(state.footer(), "Shares your fixes, never the words.");

    int changes = 0;
    QObject::connect(&state, &SharedEditsSettings::shownChanged, [&] { ++changes; });
    await(store->signOut());
    EXPECT_FALSE(state.shown());
    // Signing out may announce the change more than once; what counts is that the view hears of
    // it.
    EXPECT_GE(changes, 1);
}

TEST_F(SharedEditsSectionTest, SwitchingWritesTheAnswerAndReportsIt) {
    signIn();
    SharedEditsSettings& state = makeModel();
    int changes = 0;
    QObject::connect(&state, &SharedEditsSettings::onChanged, [&] { ++changes; });
    // With no stored answer, sharing is off.
    EXPECT_FALSE(state.on());

    struct Step {
        bool on;
        const char* stored;
    };
    // Each step is a real change from the one before, starting from off, so three steps make three
    // signals and three reports.
    for (const Step step : {Step{true, "on"}, Step{false, "off"}, Step{true, "on"}}) {
        state.setOn(step.on);
        EXPECT_EQ(settings.value(keys::editsShared), step.stored);
        EXPECT_EQ(state.on(), step.on);
        const auto properties = recorded.lastProperties("shared_edits_answered");
        // Checked before it is dereferenced, as nothing comes back if no such event was reported.
        ASSERT_TRUE(properties);
        EXPECT_EQ(*properties, (AnalyticsProperties{{"yes", step.on}, {"where", std::string("profile")},
                                                    {"environment", std::string("production")}}));
    }
    EXPECT_EQ(recorded.events().size(), 3u);
    EXPECT_EQ(changes, 3);

    // An answer written elsewhere (the song screen's question) shows here too; "On" is not on.
    settings.setValue(keys::editsShared, QStringLiteral("On"));
    EXPECT_FALSE(state.on());
    // Going from "on" to "On" turns the state off, so there is a fourth signal, though this write
    // did not pass through setOn().
    EXPECT_EQ(changes, 4);
}

class SharedEditsViewTest : public SharedEditsSectionTest {
protected:
    // Starts collecting before any QML is loaded, so warnings from loading count as well.
    void SetUp() override { warnings.emplace(); }
    void TearDown() override {
        // The windows are destroyed while warnings are still being collected, so a binding that
        // fails during teardown also fails the test. The messages are copied out before the
        // collector goes.
        window.reset();
        view.reset();
        const QStringList said = warnings->messages();
        warnings.reset();
        EXPECT_TRUE(said.isEmpty()) << said.join(u'\n').toStdString();
    }

    void showSection() {
        makeModel();
        engine.addImportPath(QStringLiteral("qrc:/"));
        // The inner binding names the window's id because a plain "settings: settings" would refer
        // to the section's own property and bind it to itself.
        window = createQmlWindow(engine,
                                 "import QtQuick\nimport Harmolade.Shell\nimport Harmolade.Sync\n"
                                 "ThemedWindow { id: shown; width: 480; height: 200; property var settings\n"
                                 "  SharedEditsSection { objectName: \"section\"; x: 20; y: 20; width: 440;"
                                 " settings: shown.settings } }",
                                 QUrl(QStringLiteral("qrc:/shared-edits-section-test.qml")),
                                 {{"settings", QVariant::fromValue(static_cast<QObject*>(model.get()))}});
        ASSERT_NE(window, nullptr);
        window->show();
        // A click needs a window that is really on screen, so the tests go on only once it is
        // exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    QQuickItem* item(const QString& name) const {
        // Searches the section's window if there is one and the account sheet's view otherwise, so
        // one of them has to exist before the call.
        QQuickWindow* shown = window ? window.get() : view.get();
        return findItem(shown->contentItem(), name);
    }
    void click(const QString& name) {
        QQuickItem* target = item(name);
        ASSERT_NE(target, nullptr) << name.toStdString();
        // The mouse event takes window coordinates, while the item knows its centre only in its
        // own, hence the mapping. The click goes to window, so it works after showSection() and
        // not for the account sheet.
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
    }

    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickView> view;

private:
    std::optional<CollectedWarnings> warnings;
};

TEST_F(SharedEditsViewTest, TheSwitchFollowsAndWritesTheAnswer) {
    signIn();
    showSection();
    QQuickItem* section = item(QStringLiteral("section"));
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(section->isVisible());
    EXPECT_EQ(item(QStringLiteral("sharedEditsLabel"))->property("text").toString(),
              "Accept edits from other Harmolade users");
    EXPECT_EQ(item(QStringLiteral("sharedEditsFooter"))->property("text").toString(),
              "Shares your fixes, never the words.");
    QQuickItem* toggle = item(QStringLiteral("sharedEditsSwitch"));
    ASSERT_NE(toggle, nullptr);
    // Nothing has been answered yet, so the switch starts off and the first click turns it on.
    EXPECT_FALSE(toggle->property("checked").toBool());

    click(QStringLiteral("sharedEditsSwitch"));
    EXPECT_EQ(settings.value(keys::editsShared), "on");
    EXPECT_TRUE(toggle->property("checked").toBool());
    click(QStringLiteral("sharedEditsSwitch"));
    EXPECT_EQ(settings.value(keys::editsShared), "off");
    EXPECT_FALSE(toggle->property("checked").toBool());
    // One report for each click, and none from building the view.
    EXPECT_EQ(recorded.events(), (std::vector<std::string>{"shared_edits_answered", "shared_edits_answered"}));

    // Written past the switch, after it has been clicked twice. If a click had replaced the
    // binding of checked with a plain value, the switch would no longer follow this.
    settings.setValue(keys::editsShared, QStringLiteral("on"));
    EXPECT_TRUE(toggle->property("checked").toBool());

    await(store->signOut());
    // The section hides in the open window, without being loaded again.
    EXPECT_FALSE(section->isVisible());
}

TEST_F(SharedEditsViewTest, NothingShowsWhileSignedOut) {
    showSection();
    QQuickItem* section = item(QStringLiteral("section"));
    ASSERT_NE(section, nullptr);
    // The item is found even so: signed out, the section is hidden but still part of the window.
    EXPECT_FALSE(section->isVisible());
}

// The account sheet carries the section on both pages; it shows on the signed-in one.
TEST_F(SharedEditsViewTest, TheAccountSheetShowsTheSectionWhenSignedIn) {
    signIn();
    makeModel();
    // These two live only as long as the test body, while view belongs to the fixture.
    ListeningTaste listening(settings, *store, analytics, music, clock);
    AccountSheet sheet(*store, listening, settings);
    view = loadQmlView(QUrl(QStringLiteral("qrc:/Harmolade/Application/AccountSheetView.qml")),
                       {{QStringLiteral("model"), QVariant::fromValue(static_cast<QObject*>(&sheet))},
                        {QStringLiteral("sharedEdits"), QVariant::fromValue(static_cast<QObject*>(model.get()))}},
                       520, 900);
    ASSERT_EQ(view->status(), QQuickView::Ready);
    view->show();
    // Lets the sheet lay itself out and choose its page before visibility is read.
    spinEvents(100ms);
    QQuickItem* toggle = item(QStringLiteral("sharedEditsSwitch"));
    ASSERT_NE(toggle, nullptr);
    // An item counts as visible only if all its parents are, so this covers the section and the
    // page around it too.
    EXPECT_TRUE(toggle->isVisible());
    // Dropped here because TearDown() would do it only after the sheet and the listening model are
    // gone, with the view still bound to the sheet.
    view.reset();
}

}  // namespace
