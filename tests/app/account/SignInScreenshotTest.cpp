// Pictures of the sign-in screen on Xvfb, for the closing notes: the e-mail step with an address typed,
// and the code step after a wrong code.

#include <memory>

#include <QQmlEngine>
#include <QQuickView>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/account/AccountStore.h"
#include "app/account/SignInModel.h"
#include "app/shell/Settings.h"
#include "tests/app/account/AccountTestSupport.h"
#include "tests/app/account/RecordingAnalytics.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TestEnvironment.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;
using Reply = FakeHttpServer::Reply;

// Drives one live SignInModel through both steps and saves a picture of the view in each. The fake
// server accepts the address but answers each code check with 401, so the second picture shows a
// failure without a real account. The waits carry the order: the code is typed only after the
// first call has come back, and each picture is taken after the event loop has run for a while.
TEST(SignInScreenshots, BothSteps) {
    ASSERT_TRUE(onXDisplay()) << "run through run_under_xvfb.sh";
    ServerScene scene;
    scene.server.route("POST", "/api/v1/auth/email/start", Reply::json("{}"));
    scene.server.route("POST", "/api/v1/auth/email/verify", Reply::empty(401));
    TemporaryFolder folder;
    Settings settings(QString::fromStdString((folder / "Harmolade.conf").string()));
    RecordingAnalytics analytics(settings);
    AccountStore account(settings, analytics.analytics, scene.network, scene.config);
    SignInModel model(account);

    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    // Initial properties are applied while the root object is created, so this has to come before
    // setSource().
    view.setInitialProperties({{QStringLiteral("model"), QVariant::fromValue(static_cast<QObject*>(&model))}});
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(900, 600);
    view.setSource(QUrl(QStringLiteral("qrc:/Harmolade/Account/SignInView.qml")));
    ASSERT_EQ(view.status(), QQuickView::Ready);

    model.setEmail(QStringLiteral("mara.vell@example.org"));
    view.show();
    spinEvents(300ms);
    EXPECT_FALSE(saveScreenshot(view, QStringLiteral("sign-in-email-step")).empty());

    model.sendCode();
    ASSERT_TRUE(waitUntil([&] { return model.codeStep() && !model.working(); }));
    // Six numbers start the check on their own; the 401 then gives the problem text the next line
    // waits for.
    model.codeChanged(QStringLiteral("424242"));
    ASSERT_TRUE(waitUntil([&] { return model.hasProblem(); }));
    spinEvents(300ms);
    EXPECT_FALSE(saveScreenshot(view, QStringLiteral("sign-in-code-step")).empty());
}
