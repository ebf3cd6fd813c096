// Pictures of the media-server settings on Xvfb: empty, with servers and a Subsonic form that failed,
// and the Plex form after a sign-in that found two servers.

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "tests/app/shell/SourcesSettingsFixture.h"
#include "tests/support/Screenshots.h"

using namespace harmolade;
using namespace harmolade::test;

namespace {

// Loads the settings view into a 520 by 520 window and saves three pictures while the model behind
// it moves from empty, through a failed connect, to a choice of servers. The window is made once
// and bound to the fixture's screen object, so later changes to the store and the form reach it
// without a reload.
class SourcesSettingsScreenshotTest : public SourcesSettingsFixture {
protected:
    QQuickWindow* window() {
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Harmolade.Shell\n"
                          "ThemedWindow { id: shown; width: 520; height: 520; property var model\n"
                          "  SourcesSettingsView { anchors.fill: parent; model: shown.model } }",
                          QUrl(QStringLiteral("qrc:/screenshot.qml")));
        object.reset(component.createWithInitialProperties({{"model", QVariant::fromValue(static_cast<QObject*>(screen.get()))}}));
        EXPECT_FALSE(component.isError()) << component.errorString().toStdString();
        return qobject_cast<QQuickWindow*>(object.get());
    }

    // Declared before object, so that the window is destroyed before the engine it runs in. Both
    // go before the base fixture's screen, which the window uses as its model.
    QQmlEngine engine;
    std::unique_ptr<QObject> object;
};

TEST_F(SourcesSettingsScreenshotTest, EmptyConnectedAndSignedIn) {
    ASSERT_TRUE(onXDisplay()) << "run through run_under_xvfb.sh";
    QQuickWindow* shown = window();
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(saveScreenshot(*shown, QStringLiteral("sources-settings-empty")).empty());

    ASSERT_TRUE(store.add(sources.newAccount(SourceKind::jellyfin, "Attic", QUrl("http://192.168.1.20:8096"), QStringLiteral("alice"), {}), "t").ok());
    ASSERT_TRUE(store.add(sources.newAccount(SourceKind::plex, "Den", QUrl("https://10-0-0-5.ab12.plex.direct:32400"), {}, {}), "t").ok());
    screen->setKindIndex(3);
    // A refused connection ends the connect with a message, and the typed values stay in the form
    // for the picture.
    screen->form().setAddress(FakeHttpServer::refusingUrl().toString());
    screen->form().setUsername("zoe");
    screen->form().setPassword("secret");
    screen->form().connect();
    ASSERT_TRUE(waitUntil([&] { return !screen->form().working(); }));
    EXPECT_FALSE(saveScreenshot(*shown, QStringLiteral("sources-settings-subsonic")).empty());

    FakeHttpServer attic, den;
    // Two resources are needed: a single server would be added at once and leave no choice to
    // show.
    serveSignIn("[" + resource("Attic", attic.base(), "a") + "," + resource("Den", den.base(), "d") + "]");
    screen->setKindIndex(0);
    screen->form().signInWithPlex();
    ASSERT_TRUE(waitUntil([&] { return !screen->form().signingIn(); }));
    EXPECT_FALSE(saveScreenshot(*shown, QStringLiteral("sources-settings-plex-servers")).empty());
}

}  // namespace
