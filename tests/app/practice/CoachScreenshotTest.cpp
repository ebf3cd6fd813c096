// The coach overlay pointing at a marked button in a host window, on Xvfb: kept as a picture for review.

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/practice/CoachTargets.h"
#include "tests/support/CollectedWarnings.h"
#include "tests/support/Screenshots.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;

TEST(CoachScreenshot, TheOverlayPointsAtAButton) {
    ASSERT_TRUE(onXDisplay()) << "run through run_under_xvfb.sh";
    CollectedWarnings warnings;
    CoachTargets targets;
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.setInitialProperties({{QStringLiteral("targets"), QVariant::fromValue(&targets)}});
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(800, 500);
    view.setSource(QUrl::fromLocalFile(QStringLiteral(HOST_QML)));
    ASSERT_EQ(view.status(), QQuickView::Ready);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return targets.frame(Tutorial::Step::play).has_value(); }, 5s));
    spinEvents(600ms);  // the fade-in and the ring's first breath
    EXPECT_FALSE(saveScreenshot(view, QStringLiteral("coach-overlay")).empty());
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join(QLatin1Char('\n')).toStdString();
}
