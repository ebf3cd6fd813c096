// A picture of the account page on Xvfb, for the closing notes: signed in, with sharing switched on.

#include <memory>

#include <QQmlEngine>
#include <QQuickView>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/account/AccountSettings.h"
#include "app/account/AccountSheet.h"
#include "app/account/AccountStore.h"
#include "app/account/ListeningTaste.h"
#include "app/shell/Settings.h"
#include "app/sync/EditSharingSettings.h"
#include "app/sync/SharedEditsSettings.h"
#include "shared/secrets/Keychain.h"
#include "tests/app/account/AccountTestSupport.h"
#include "tests/app/account/RecordingAnalytics.h"
#include "tests/app/shell/ManualScheduler.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TestEnvironment.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;

namespace {

TEST(SharedEditsScreenshots, TheAccountPageWithSharingOn) {
    // The picture needs a real X display, so without one the test stops before building anything.
    ASSERT_TRUE(onXDisplay()) << "run through run_under_xvfb.sh";
    ServerScene scene;
    TemporaryFolder folder;
    Settings settings(QString::fromStdString((folder / "Harmolade.conf").string()));
    RecordingAnalytics analytics(settings);
    ManualScheduler clock;
    auto music = std::make_shared<UnreadableMusicLibrary>();
    // The account, the sharing answer and the session token are all stored before the objects that
    // read them are built, so the page opens signed in and switched on without a sign-in being
    // played through.
    settings.setValue(keys::accountCurrent,
                      QByteArray(R"({"id":"8F4A5C1E-2B3D-4E5F-8A9B-0C1D2E3F4A5B","email":"mara.vell@example.org"})"));
    settings.setValue(keys::editsShared, QStringLiteral("on"));
    ASSERT_TRUE(Keychain::write(QStringLiteral("token"), Keychain::sessionToken, false).ok());
    AccountStore account(settings, analytics.analytics, scene.network, scene.config);
    ListeningTaste listening(settings, account, analytics.analytics, music, clock);
    AccountSheet sheet(account, listening, settings);
    SharedEditsSettings sharing(settings, account, analytics.analytics);

    // Declared after the models it shows, so it is destroyed first and its bindings never meet a
    // dead object.
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    // Has to come before setSource(), which creates the root object and gives it these values as
    // it does so.
    view.setInitialProperties({{QStringLiteral("model"), QVariant::fromValue(static_cast<QObject*>(&sheet))},
                               {QStringLiteral("sharedEdits"), QVariant::fromValue(static_cast<QObject*>(&sharing))}});
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(520, 760);
    view.setSource(QUrl(QStringLiteral("qrc:/Harmolade/Application/AccountSheetView.qml")));
    // A qrc address loads at once, so a mistake in the QML shows here already and not as an empty
    // picture.
    ASSERT_EQ(view.status(), QQuickView::Ready);
    view.show();
    // Showing the window only schedules drawing; the event loop has to run for a while before
    // there is a frame to save.
    spinEvents(300ms);
    // An empty path means that no picture was written.
    EXPECT_FALSE(saveScreenshot(view, QStringLiteral("account-sheet-sharing-on")).empty());
}

}  // namespace
